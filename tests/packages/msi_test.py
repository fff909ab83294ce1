#!/usr/bin/python3
"""The Windows Installer package that CPack makes from a Windows build: its
tables read back, and its installation, repair, upgrade and removal under
Wine's msiexec, each test in a Wine prefix, with a wineserver and an X server
of its own (tests/support/harness.py), so that CTest runs them side by side.

    msi_test.py BUILD_DIR WORK_DIR SOURCE_DIR PROJECT_VERSION PACKAGE_PROBE PACKAGES_DIR [TEST...]

Make (the fixture of the others) makes the packages into PACKAGES_DIR: CPack's,
and from the same staged files one a version later and one of the other
architecture. PACKAGE_PROBE (package_probe.exe) reads and closes windows."""

import hashlib
import json
import ntpath
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

# The helper modules are imported from the source tree: no __pycache__ there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# resource_formats, which reads the executable's resources, is tests/resources's.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources"))
# packages first: it puts tests/support, where harness is, on the path.
from packages import ARCH, BUILD_DIR, SOURCE_DIR, VERSION, WORK_DIR, read  # noqa: E402
import resource_formats as rf  # noqa: E402
from harness import Wine, XServer  # noqa: E402

PACKAGE_PROBE, PACKAGES = sys.argv[5:7]
OTHER_ARCH = {"win32": "win64", "win64": "win32"}[ARCH]
MAKE_MSI = os.path.join(SOURCE_DIR, "cmake", "make_msi.py")
UPGRADE_CODE = "{FE009D52-225B-4B88-900A-0B8852BE336E}"
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
# Windows Installer's own status when another installation is in progress.
ERROR_INSTALL_ALREADY_RUNNING = 1618
ERROR_SUCCESS_REBOOT_REQUIRED = 3010
ERROR_FUNCTION_FAILED = 1627


def later_version(version):
    major, minor, patch = map(int, version.split("."))
    return f"{major}.{minor}.{patch + 1}"


def package(version=VERSION, arch=ARCH):
    return os.path.join(PACKAGES, f"Morvane-{version}-{arch}.msi")


def staged():
    """The folder of the files that CPack staged for the package, which the
    other packages are made from."""
    return os.path.join(PACKAGES, "staged")


def folder_files(folder):
    """What a folder holds, to compare before and after: each file's size and
    SHA-256, each folder and link as such; None when there is no folder."""
    if not os.path.isdir(folder):
        return None
    found = {}
    for top, folders, names in os.walk(folder):
        for name in folders + names:
            path = os.path.join(top, name)
            relative = os.path.relpath(path, folder)
            if os.path.islink(path):
                found[relative] = "link to " + os.readlink(path)
            elif os.path.isdir(path):
                found[relative] = "folder"
            else:
                found[relative] = (os.path.getsize(path), hashlib.sha256(read(path)).hexdigest())
    return found


def read_shell_link(data):
    """The target and working folder of a shell link (.lnk)."""
    (size,) = rf.unpack("<I", data)
    if size != 0x4C or data[4:20] != bytes.fromhex("0114020000000000c000000000000046"):
        raise rf.FormatError("not a shell link")
    (flags,) = rf.unpack("<I", data, 0x14)
    link = {}
    offset = 0x4C
    if flags & 0x01:  # the target as a list of shell items
        (length,) = rf.unpack("<H", data, offset)
        offset += 2 + length
    if flags & 0x02:  # where the target is
        length, _, info_flags, _, base_path = rf.unpack("<5I", data, offset)
        if info_flags & 0x01:  # on a local volume, at this path
            start = offset + base_path
            link["target"] = data[start:data.index(b"\0", start)].decode("cp1252")
        offset += length
    unit, encoding = (2, "utf-16-le") if flags & 0x80 else (1, "cp1252")
    for bit, name in ((0x04, "description"), (0x08, "relative_path"), (0x10, "working_dir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            (count,) = rf.unpack("<H", data, offset)
            # Wine counts the terminating null, which the format leaves out.
            link[name] = data[offset + 2:offset + 2 + count * unit].decode(encoding).rstrip("\0")
            offset += 2 + count * unit
    return link


def table(msi, name):
    """The rows of one of the package's tables, as lists of strings (msiinfo)."""
    text = subprocess.run(["msiinfo", "export", msi, name], check=True, capture_output=True, text=True).stdout
    return [line.split("\t") for line in text.splitlines()[3:]]


class Make(unittest.TestCase):
    """The packages the other tests install: CPack's, and two made from its
    staged files by the same script."""

    def test_make_the_packages(self):
        shutil.rmtree(PACKAGES, ignore_errors=True)
        os.makedirs(PACKAGES)
        subprocess.run([shutil.which("cpack"), "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                        "-G", "External", "-B", PACKAGES], check=True, stdout=subprocess.DEVNULL)
        self.assertTrue(os.path.isfile(package()), os.listdir(PACKAGES))
        found = [top for top, _, names in os.walk(os.path.join(PACKAGES, "_CPack_Packages")) if "Morvane.exe" in names]
        self.assertEqual(1, len(found), found)
        os.rename(found[0], staged())
        shutil.rmtree(os.path.join(PACKAGES, "_CPack_Packages"))
        icon = os.path.join(SOURCE_DIR, "resources", "morvane.ico")
        wxs = os.path.join(SOURCE_DIR, "resources", "morvane.wxs")
        for version, arch in ((later_version(VERSION), ARCH), (VERSION, OTHER_ARCH)):
            subprocess.run(["/usr/bin/python3", MAKE_MSI, wxs, staged(), icon, version, arch, package(version, arch)],
                           check=True)


class Tables(unittest.TestCase):
    """What Windows Installer reads from the package, read back with msitools.
    Where Wine's engine differs from Windows Installer's documented behaviour,
    these tables are what Windows acts on."""

    @classmethod
    def setUpClass(cls):
        cls.msi = package()
        cls.other = package(arch=OTHER_ARCH)

    def rows(self, name, msi=None):
        return table(msi or self.msi, name)

    def test_every_file_in_a_component_of_its_own_with_a_fixed_guid_and_itself_as_key_path(self):
        components = {row[0]: row for row in self.rows("Component")}
        files = {row[0]: row for row in self.rows("File")}
        self.assertEqual({"Morvane.exe", "README.txt"}, set(files))
        owners = [row[1] for row in files.values()]
        self.assertEqual(len(owners), len(set(owners)), "a component holds two files")
        for name, row in files.items():
            component = components[row[1]]
            self.assertEqual(name, component[5], f"{name} is not its component's key path")
            self.assertEqual("INSTALLDIR", component[2])
        # The same GUIDs in every build of either architecture, and none shared
        # between them: a 64-bit component is not the 32-bit one.
        other = {row[0]: row for row in self.rows("Component", self.other)}
        self.assertEqual(set(components), set(other))
        for name, row in components.items():
            self.assertRegex(row[1], r"^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$")
            self.assertNotEqual(row[1], other[name][1], name)
            bits = {"win32": 0, "win64": 256}  # msidbComponentAttributes64bit
            self.assertEqual(bits[ARCH], int(row[3]) & 256, name)
            self.assertEqual(bits[OTHER_ARCH], int(other[name][3]) & 256, name)
        rebuilt = {row[0]: row[1] for row in self.rows("Component", package(later_version(VERSION)))}
        self.assertEqual({name: row[1] for name, row in components.items()}, rebuilt)

    def test_per_user_folders_only_and_the_public_folder_property(self):
        directories = {row[0]: (row[1], row[2]) for row in self.rows("Directory")}
        self.assertEqual({
            "TARGETDIR": ("", "SourceDir"),
            "LocalAppDataFolder": ("TARGETDIR", "."),
            "UserPrograms": ("LocalAppDataFolder", "Programs"),
            "INSTALLDIR": ("UserPrograms", "Morvane"),
            "ProgramMenuFolder": ("TARGETDIR", "."),
        }, directories)
        properties = dict(row[:2] for row in self.rows("Property"))
        # No ALLUSERS: installed for the user who runs it; and the summary says
        # that it needs no elevation (word count: compressed, no elevation).
        self.assertNotIn("ALLUSERS", properties)
        summary = subprocess.run(["msiinfo", "suminfo", self.msi], check=True, capture_output=True, text=True).stdout
        self.assertIn("Source: 10 (a)", summary)

    def test_the_shortcut_its_registry_key_path_and_the_folder_removed_when_empty(self):
        components = {row[0]: row for row in self.rows("Component")}
        shortcuts = self.rows("Shortcut")
        self.assertEqual(1, len(shortcuts))
        shortcut = shortcuts[0]
        self.assertEqual(("ProgramMenuFolder", "Morvane", "[#Morvane.exe]"), (shortcut[1], shortcut[2], shortcut[4]))
        self.assertEqual("INSTALLDIR", shortcut[11])
        registry = {row[0]: row for row in self.rows("Registry")}
        key_path = components[shortcut[3]][5]
        self.assertEqual(["1", r"Software\Morvane"], registry[key_path][1:3], "not a value of HKCU")
        self.assertEqual(4, int(components[shortcut[3]][3]) & 4, "the key path is not a registry value")
        # On uninstall (2), each when empty: the installation's folder, and the
        # users' programs folder that it may have made.
        self.assertEqual([["Executable", "", "INSTALLDIR", "2"], ["UserProgramsFolder", "", "UserPrograms", "2"]],
                         sorted(row[1:] for row in self.rows("RemoveFile")))
        self.assertEqual("", components["UserProgramsFolder"][5], "the folder is not its component's key path")

    def test_upgrades_of_either_architecture_and_no_downgrade(self):
        for msi in (self.msi, self.other):
            with self.subTest(msi):
                properties = dict(row[:2] for row in self.rows("Property", msi))
                self.assertEqual(UPGRADE_CODE, properties["UpgradeCode"])
                self.assertEqual(VERSION, properties["ProductVersion"])
                # Windows Installer compares three fields: "below the next" is "at most this".
                upgrades = sorted(row[1:] for row in self.rows("Upgrade", msi))
                self.assertEqual([["0.0.0", later_version(VERSION), "", "256", "", "OLDERVERSIONFOUND"],
                                  [VERSION, "", "", "2", "", "NEWERVERSIONFOUND"]], upgrades)
                self.assertEqual([["NOT NEWERVERSIONFOUND", "A newer version of Morvane is already installed."]],
                                 self.rows("LaunchCondition", msi))
                sequence = {row[0]: int(row[2]) for row in self.rows("InstallExecuteSequence", msi)}
                self.assertLess(sequence["InstallValidate"], sequence["RemoveExistingProducts"])
                self.assertLess(sequence["RemoveExistingProducts"], sequence["InstallInitialize"])
        codes = [dict(row[:2] for row in self.rows("Property", msi))["ProductCode"] for msi in (self.msi, self.other)]
        self.assertNotEqual(codes[0], codes[1])

    def test_the_installed_apps_entry_has_the_icon(self):
        properties = dict(row[:2] for row in self.rows("Property"))
        self.assertEqual("Morvane", properties["Manufacturer"])
        self.assertEqual("1", properties["ARPNOMODIFY"])
        self.assertEqual([properties["ARPPRODUCTICON"]], [row[0] for row in self.rows("Icon")])

    def test_the_read_me_is_unversioned_so_a_changed_one_stays_on_repair(self):
        # Windows Installer leaves an unversioned file alone on repair when its
        # hash differs from the package's and it was changed after it was
        # installed; the hash row is what it compares.
        files = {row[0]: row for row in self.rows("File")}
        self.assertEqual("", files["README.txt"][4])
        self.assertIn("README.txt", [row[0] for row in self.rows("MsiFileHash")])
        properties = dict(row[:2] for row in self.rows("Property"))
        self.assertNotIn("REINSTALLMODE", properties)


class Installation(unittest.TestCase):
    maxDiff = None
    """One Wine prefix and X server of its own for each test."""

    def setUp(self):
        self.xvfb = XServer()
        self.addCleanup(self.xvfb.stop)
        arch = "win64" if ARCH == "win64" else "win32"
        self.wine = Wine(os.path.join(WORK_DIR, "wineprefix"), self.xvfb.display, arch,
                         template=os.path.join(BUILD_DIR, f"wineprefix-template-{arch}"))
        self.wine.stop()  # a server that an interrupted run left, before its prefix goes
        # The prefix (some 200 MB) goes when the test ends, after its server.
        self.addCleanup(shutil.rmtree, self.wine.prefix, ignore_errors=True)
        self.addCleanup(self.wine.stop)
        self.wine.start()
        self.folder = ntpath.join(self.wine.getenv("LOCALAPPDATA"), "Programs", "Morvane")
        self.unix_folder = self.unix_path(self.folder)
        self.shortcut = self.wine.unix_path(ntpath.join(self.wine.getenv("APPDATA"),
                                                        r"Microsoft\Windows\Start Menu\Programs\Morvane.lnk"))
        self.users = os.path.join(self.wine.drive_c(), "users")
        self.outside = os.path.join(self.wine.drive_c(), "Tools")
        # Windows Installer's own folder for the user, there from the start on
        # Windows; Wine's engine makes it on its first use.
        os.makedirs(os.path.join(self.unix_path(r"%APPDATA%"), "Microsoft", "Installer"), exist_ok=True)

    def unix_path(self, path):
        """A Windows path, %VARIABLE% and all, as a real Unix path."""
        if path.startswith("%"):
            name, rest = path[1:].split("%", 1)
            path = self.wine.getenv(name) + rest
        return os.path.realpath(self.wine.unix_path(path))

    def start_msiexec(self, *args, after=None):
        """Starts msiexec ARGS... /qn through a batch file that prints its exit
        status whole (a Unix process's status keeps only the low 8 bits of
        Windows Installer's codes), once the file after (on drive C:) exists;
        the process and the file of its output."""
        self.runs = getattr(self, "runs", 0) + 1
        batch = os.path.join(self.wine.drive_c(), f"msiexec-{self.runs}.bat")
        with open(batch, "w", newline="\r\n") as f:
            quoted = " ".join(re.sub(r'^([A-Z]+=)?(.* .*)$', r'\1"\2"', arg) for arg in args)
            if after:
                f.write(f"@echo waiting\n:wait\n@if not exist C:\\{after} goto wait\n")
            f.write(f"@start /wait msiexec {quoted} /qn\n@echo status %errorlevel%\n")
        output = open(os.path.join(WORK_DIR, f"msiexec-{self.runs}.out"), "w+")
        process = subprocess.Popen(["wine", "cmd", "/c", f"C:\\msiexec-{self.runs}.bat"], env=self.wine.env,
                                   stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        self.addCleanup(os.remove, batch)
        self.addCleanup(output.close)
        return process, output

    @staticmethod
    def status_of(run, timeout=120):
        process, output = run
        process.wait(timeout=timeout)
        output.seek(0)
        match = re.search(r"^status (-?\d+)", output.read(), re.M)
        if not match:
            raise AssertionError(f"msiexec gave no status (exit {process.returncode})")
        return int(match[1])

    def msiexec(self, *args, timeout=120):
        """msiexec ARGS... /qn; its exit status."""
        return self.status_of(self.start_msiexec(*args), timeout)

    def install(self, msi=None, *properties):
        return self.msiexec("/i", self.wine.windows_path(msi or package()), *properties)

    def state(self):
        """What an installation may change: every file of the user folders and
        of a folder outside them, with size and SHA-256, and the registrations."""
        return {"users": folder_files(self.users), "outside": folder_files(self.outside),
                "registered": self.registered()}

    def registered(self):
        """The products of Morvane's UpgradeCode in the installed apps (Wine
        keeps even a per-user product's entry in HKLM), each with its name,
        version and publisher; and the value that the shortcut's component
        keeps in the user's registry."""
        entries = {}
        # Both views of a 64-bit system's registry: a 32-bit and a 64-bit package
        # register in their own.
        views = [("/reg:32",), ("/reg:64",)] if ARCH == "win64" else [()]
        for root in ("HKCU", "HKLM"):
            for view in views:
                status, output, _ = self.wine.run_status("reg", "query", rf"{root}\{UNINSTALL}", *view)
                if status != 0:
                    continue
                for line in output.splitlines():
                    code = line.rsplit("\\", 1)[-1]
                    if line.startswith("HKEY_") and code.startswith("{"):
                        values, _ = self.wine.registry_key(rf"{root}\{UNINSTALL}\{code}", *view)
                        if values.get("DisplayName") == "Morvane":
                            entries[code] = (values["DisplayVersion"], values["Publisher"])
        status, output, _ = self.wine.run_status("reg", "query", r"HKCU\Software\Morvane")
        return entries, status == 0

    def assert_installed(self, folder=None, version=VERSION, arch=ARCH):
        """The folder holds the package's files, as staged; the shortcut and one
        registration are there, of this version."""
        unix_folder = self.wine.unix_path(folder) if folder else self.unix_folder
        for name in ("Morvane.exe", "README.txt"):
            self.assertEqual(read(os.path.join(staged(), name)), read(os.path.join(unix_folder, name)), name)
        link = read_shell_link(read(self.shortcut))
        self.assertEqual(ntpath.normcase(ntpath.join(folder or self.folder, "Morvane.exe")),
                         ntpath.normcase(link["target"]))
        entries, shortcut_value = self.registered()
        self.assertEqual([(version, "Morvane")], list(entries.values()), entries)
        self.assertTrue(shortcut_value)

    def put(self, folder, files):
        for name, text in files.items():
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", newline="") as f:
                f.write(text)

    USER_FILES = {"notes.txt": "the user's\r\n", os.path.join("sub", "notes.txt"): "the user's too\r\n"}

    def test_install_start_from_the_shortcut_and_uninstall_keeping_the_users_files(self):
        self.put(self.outside, {"keep.txt": "outside\r\n"})
        before = self.state()
        self.assertEqual(0, self.install())
        self.assert_installed()
        self.assertEqual({"Morvane.exe", "README.txt"}, set(os.listdir(self.unix_folder)))

        with self.subTest("the shortcut starts Morvane"):
            self.wine.run("start", "/unix", self.shortcut)
            window = self.wait_for_window("Morvane")
            self.wine.run(PACKAGE_PROBE, "close", str(window["hwnd"]))
            self.wait_until(lambda: "morvane.exe" not in self.processes(), "Morvane's end")

        with self.subTest("uninstalled, the user's files kept, the folder with them"):
            self.put(self.unix_folder, self.USER_FILES)
            # What the folder holds of the user's: everything but the package's files.
            users = {name: value for name, value in folder_files(self.unix_folder).items()
                     if name not in ("Morvane.exe", "README.txt")}
            # As the installed apps' Remove runs it: msiexec /X{product code}.
            (code,) = self.registered()[0]
            self.assertEqual(0, self.msiexec(f"/X{code}"))
            self.assertEqual(users, folder_files(self.unix_folder))
            self.assertFalse(os.path.exists(self.shortcut))
            self.assertEqual(({}, False), self.registered())

        with self.subTest("the next installation into that folder"):
            self.assertEqual(0, self.install())
            self.assert_installed()
            self.assertEqual(0, self.msiexec("/x", self.wine.windows_path(package())))
            self.assertEqual(sorted(["notes.txt", "sub"]), sorted(os.listdir(self.unix_folder)))

        with self.subTest("the user's files gone: nothing left of an installation"):
            shutil.rmtree(self.unix_folder)
            self.assertEqual(0, self.install())
            self.assertEqual(0, self.msiexec("/x", self.wine.windows_path(package())))
            self.assertEqual(before, self.state())

    def test_install_into_a_folder_of_the_users(self):
        folder = r"C:\Tools\Prime Timer"
        unix_folder = self.wine.unix_path(folder)
        self.put(unix_folder, self.USER_FILES)
        users = folder_files(unix_folder)
        self.assertEqual(0, self.install(None, f"INSTALLDIR={folder}"))
        self.assert_installed(folder)
        self.assertFalse(os.path.exists(self.unix_folder))
        self.assertEqual(0, self.msiexec("/x", self.wine.windows_path(package())))
        self.assertEqual(users, folder_files(unix_folder))
        with self.subTest("again after the uninstallation kept them"):
            self.assertEqual(0, self.install(None, f"INSTALLDIR={folder}"))
            self.assert_installed(folder)
            self.assertEqual(0, self.msiexec("/x", self.wine.windows_path(package())))
            self.assertEqual(users, folder_files(unix_folder))

    def test_repair_upgrade_and_uninstall_with_a_read_me_the_user_changed(self):
        readme = os.path.join(self.unix_folder, "README.txt")
        mine = b"the user's own notes\r\n"
        self.assertEqual(0, self.install())
        with self.subTest("repair"):
            # Wine's msiexec has no /f ("not implemented"); the properties it sets
            # (REINSTALLMODE omus, /f's default) do the same. Windows keeps the
            # changed unversioned file (Tables.test_the_read_me_is_unversioned...);
            # Wine's engine replaces it, and that is what this pins.
            os.remove(os.path.join(self.unix_folder, "Morvane.exe"))
            self.put(self.unix_folder, {"README.txt": mine.decode()})
            self.assertEqual(0, self.install(None, "REINSTALL=ALL", "REINSTALLMODE=omus"))
            self.assertEqual(read(os.path.join(staged(), "Morvane.exe")),
                             read(os.path.join(self.unix_folder, "Morvane.exe")))
            self.assertEqual(read(os.path.join(staged(), "README.txt")), read(readme))
        with self.subTest("upgrade"):
            # The older product is removed first, the changed read-me with it.
            self.put(self.unix_folder, {"README.txt": mine.decode()})
            self.assertEqual(0, self.install(package(later_version(VERSION))))
            self.assert_installed(version=later_version(VERSION))
        with self.subTest("uninstall"):
            self.put(self.unix_folder, {"README.txt": mine.decode()})
            self.assertEqual(0, self.msiexec("/x", self.wine.windows_path(package(later_version(VERSION)))))
            self.assertFalse(os.path.exists(self.unix_folder))

    def test_upgrade_and_no_downgrade(self):
        self.assertEqual(0, self.install())
        self.assertEqual(0, self.install(package(later_version(VERSION))))
        self.assert_installed(version=later_version(VERSION))
        before = self.state()
        # ERROR_INSTALL_FAILURE; Windows logs the message too (Tables checks
        # both rows), Wine's engine logs none.
        self.assertEqual(1603, self.install())
        self.assertEqual(before, self.state())

    @unittest.skipUnless(ARCH == "win64", "32-bit Wine installs no 64-bit package")
    def test_the_32_and_64_bit_packages_replace_each_other(self):
        for arch in (OTHER_ARCH, ARCH, OTHER_ARCH):
            with self.subTest(arch):
                self.assertEqual(0, self.install(package(arch=arch)))
                self.assert_installed(arch=arch)
        self.assertEqual(0, self.msiexec("/x", self.wine.windows_path(package(arch=OTHER_ARCH))))
        self.assertFalse(os.path.exists(self.unix_folder))
        self.assertEqual(({}, False), self.registered())

    def test_two_installations_at_once_end_in_one(self):
        # Windows Installer runs one installation at a time, system-wide: the
        # other waits or ends with ERROR_INSTALL_ALREADY_RUNNING. Wine's engine
        # runs both: the later one, finding the files in use, ends with
        # ERROR_SUCCESS_REBOOT_REQUIRED, or fails (ERROR_FUNCTION_FAILED, seen
        # on a loaded machine), or both find the other's files in use and both
        # end so (seen on two cores); either way the end state must be the same.
        seen = []
        for _ in range(6):
            go = os.path.join(self.wine.drive_c(), "go")
            runs = [self.start_msiexec("/i", self.wine.windows_path(package()), after="go") for _ in range(2)]
            for _, output in runs:
                self.wait_until(lambda: os.path.getsize(output.name) > 0, "the batch file's start")
            open(go, "w").close()
            statuses = sorted(self.status_of(run) for run in runs)
            os.remove(go)
            seen.append(statuses)
            self.assertIn(statuses, ([0, 0], [0, ERROR_INSTALL_ALREADY_RUNNING], [0, ERROR_FUNCTION_FAILED],
                                     [0, ERROR_SUCCESS_REBOOT_REQUIRED],
                                     [ERROR_SUCCESS_REBOOT_REQUIRED, ERROR_SUCCESS_REBOOT_REQUIRED]), seen)
            self.assert_installed()
            left = set(os.listdir(self.unix_folder)) - {"Morvane.exe", "README.txt"}
            if ERROR_SUCCESS_REBOOT_REQUIRED in statuses:
                # Wine's later installation leaves the copy it could not put in
                # place for a restart; Windows never runs the two together.
                pending = {name for name in left if re.fullmatch(r"msi[0-9a-f]+\.tmp", name, re.I)}
                for name in pending:
                    os.remove(os.path.join(self.unix_folder, name))
                left -= pending
            self.assertEqual(set(), left)
            self.assertEqual(0, self.msiexec("/x", self.wine.windows_path(package())))
            self.assertFalse(os.path.exists(self.unix_folder))
        print(f"statuses of the pairs: {seen}", file=sys.stderr)

    def test_an_installation_killed_as_each_thing_it_writes_appears_is_completed_by_the_next(self):
        cache = self.unix_path(r"%APPDATA%\Microsoft\Installer")

        def has(name):
            return lambda: os.path.exists(os.path.join(self.unix_folder, name))
        self.kill_and_complete([("the folder made", lambda: os.path.isdir(self.unix_folder)),
                                ("the executable begun", has("Morvane.exe")),
                                ("the read-me begun", has("README.txt")),
                                ("the shortcut made", lambda: os.path.exists(self.shortcut)),
                                ("the icon kept for the installed apps", lambda: len(os.listdir(cache)) > 0)])

    def test_an_installation_killed_after_any_delay_is_completed_by_the_next(self):
        # The delays spread evenly over what one whole installation takes here:
        # as many of them fall inside it on a slow machine as on a fast one, and
        # its last stretch is reached on both. Timed the second time: the first
        # in a new prefix also starts Wine's services.
        for _ in range(2):
            began = time.monotonic()
            self.assertEqual(0, self.install())
            whole = time.monotonic() - began
            self.assertEqual(0, self.msiexec("/x", self.wine.windows_path(package())))
        points = 16
        self.kill_and_complete([(f"after {whole * k / points:.2f} s ({k}/{points} of {whole:.2f} s)",
                                 whole * k / points) for k in range(points)])

    def kill_and_complete(self, points):
        """Each point kills an installation: when its condition first holds, or
        after its delay (the delays end with the first installation that ends
        before its own); then the next installation must complete, and the
        uninstallation remove it entirely. Wine's engine leaves the files of a
        killed installation (Windows rolls it back); either way the next one
        completes."""
        msi = self.wine.windows_path(package())
        seen = []
        for point, when in points:
            process = subprocess.Popen(["wine", "msiexec", "/i", msi, "/qn"], env=self.wine.env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       start_new_session=True)
            if callable(when):
                while process.poll() is None and not when():
                    time.sleep(0.0005)
            else:
                try:
                    process.wait(timeout=when)
                except subprocess.TimeoutExpired:
                    pass
            ended = process.poll() is not None
            if not ended:
                os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            left = sorted(os.listdir(self.unix_folder)) if os.path.isdir(self.unix_folder) else None
            seen.append(f"{point}: {'ended first' if ended else 'killed'}, left {left}")
            with self.subTest(seen[-1]):
                self.assertEqual(0, self.install())
                if not ended and not self.registered()[0]:
                    # After Wine's engine was killed, the next installation can end
                    # with 0 but write no installed-apps entry, nor can a repair
                    # (Wine rolls nothing back; Windows rolls the killed one back,
                    # its engine running apart from msiexec). Removed, it must
                    # then install whole.
                    seen[-1] += "; no installed-apps entry after the next: removed and installed again"
                    self.assertEqual(0, self.msiexec("/x", msi))
                    self.assertEqual(0, self.install())
                self.assert_installed()
                self.assertEqual(0, self.msiexec("/x", msi))
                self.assertFalse(os.path.exists(self.unix_folder))
                self.assertEqual(({}, False), self.registered())
            if ended and not callable(when):
                break
        print("\n".join(["where the installations were killed:"] + seen), file=sys.stderr)

    def test_a_read_only_folder_fails_and_leaves_nothing(self):
        folder = r"C:\Tools\Read only"
        unix_folder = self.wine.unix_path(folder)
        os.makedirs(unix_folder)
        if os.geteuid() == 0:
            # Permissions do not stop root; the immutable attribute does.
            if subprocess.run(["chattr", "+i", unix_folder], capture_output=True).returncode != 0:
                self.skipTest("the file system has no immutable attribute")
            self.addCleanup(subprocess.run, ["chattr", "-i", unix_folder], check=True)
        else:
            os.chmod(unix_folder, 0o555)
            self.addCleanup(os.chmod, unix_folder, 0o755)
        before = self.state()
        self.assertNotEqual(0, self.install(None, f"INSTALLDIR={folder}"))
        self.assertEqual(before, self.state())
        self.assertFalse(os.path.exists(self.shortcut))

    def processes(self):
        return [json.loads(line).lower() for line in self.wine.run(PACKAGE_PROBE, "processes").splitlines()
                if line.strip()]

    def wait_for_window(self, title, seconds=60):
        deadline = time.monotonic() + seconds
        while True:
            for line in self.wine.run(PACKAGE_PROBE, "windows").splitlines():
                if line.strip() and json.loads(line)["title"] == title:
                    return json.loads(line)
            if time.monotonic() > deadline:
                raise AssertionError(f"no window {title!r}")
            time.sleep(0.2)

    def wait_until(self, condition, what, seconds=60):
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what}")
            time.sleep(0.2)


if __name__ == "__main__":
    # TEST... as unittest names them: Make (first, by hand), Tables, Installation.test_...
    unittest.main(module="__main__", argv=[sys.argv[0], "-v", *sys.argv[7:]])
