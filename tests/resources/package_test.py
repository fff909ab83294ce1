#!/usr/bin/python3
"""Makes the package with CPack from a built tree and checks what it holds.

    package_test.py deb|zip|setup BUILD_DIR WORK_DIR SOURCE_DIR PROJECT_VERSION

setup runs the Windows setup program and its uninstaller silently under Wine,
in a prefix and with a wineserver of their own under WORK_DIR (on the X server
of DISPLAY if there is one: a silent run shows no window)."""

import configparser
import glob
import gzip
import ntpath
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import zipfile

# The helper module is imported from the source tree: no __pycache__ there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import resource_formats as rf  # noqa: E402

KIND, BUILD_DIR, WORK_DIR, SOURCE_DIR, VERSION = sys.argv[1:6]
RESOURCES = os.path.join(SOURCE_DIR, "resources")
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]

# Lintian's errors and warnings about the .deb that stay, with the reason.
LINTIAN_ACCEPTED = {
    "no-copyright-file": "usr/share/doc/morvane/copyright states the licence, and none has been chosen yet",
}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_package(generator, extension, env=None):
    """Runs CPack into a fresh folder; the package files it made there."""
    shutil.rmtree(WORK_DIR, ignore_errors=True)
    os.makedirs(WORK_DIR)
    cpack = shutil.which("cpack")
    subprocess.run([cpack, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-G", generator,
                    "-B", WORK_DIR], check=True, stdout=subprocess.DEVNULL, env=env)
    return glob.glob(os.path.join(WORK_DIR, "*" + extension))


class Deb(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        arch = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                              text=True).stdout.strip()
        cls.name = f"morvane_{VERSION}_{arch}.deb"
        cls.made = make_package("DEB", ".deb")
        cls.deb = os.path.join(WORK_DIR, cls.name)
        cls.tree = os.path.join(WORK_DIR, "unpacked")
        if os.path.exists(cls.deb):
            subprocess.run(["dpkg-deb", "-x", cls.deb, cls.tree], check=True)

    def setUp(self):
        self.assertEqual([self.deb], self.made, "one package, named package_version_architecture.deb")

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], check=True, capture_output=True,
                              text=True).stdout.strip()

    def test_control_fields(self):
        self.assertEqual("morvane", self.field("Package"))
        self.assertEqual(VERSION, self.field("Version"))
        self.assertNotEqual("", self.field("Maintainer"))
        self.assertNotEqual("", self.field("Description"))

    def test_depends_on_the_libraries_it_links(self):
        depends = {d.split()[0] for d in self.field("Depends").split(",") if d.strip()}
        for package in ("libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6"):
            self.assertIn(package, depends)

    def test_contents_under_usr_with_their_modes(self):
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], check=True, capture_output=True,
                                 text=True).stdout
        files = {}
        for line in listing.splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            self.assertEqual("root/root", owner, path)
            if not mode.startswith("d"):
                files[path] = mode
        expected = {"./usr/bin/morvane": "-rwxr-xr-x",
                    "./usr/share/applications/morvane.desktop": "-rw-r--r--",
                    "./usr/share/doc/morvane/changelog.gz": "-rw-r--r--",
                    "./usr/share/man/man1/morvane.1.gz": "-rw-r--r--"}
        for size in ICON_SIZES:
            expected[f"./usr/share/icons/hicolor/{size}x{size}/apps/morvane.png"] = "-rw-r--r--"
        self.assertEqual(expected, files)

    def test_files_are_the_sources(self):
        self.assertEqual(read(os.path.join(RESOURCES, "morvane.desktop")),
                         read(os.path.join(self.tree, "usr/share/applications/morvane.desktop")))
        for size in ICON_SIZES:
            icon = f"icons/hicolor/{size}x{size}/apps/morvane.png"
            self.assertEqual(read(os.path.join(RESOURCES, icon)), read(os.path.join(self.tree, "usr/share", icon)))
        self.assertEqual(b"\x7fELF", read(os.path.join(self.tree, "usr/bin/morvane"))[:4])

    def test_manual_page_is_the_source_with_the_version(self):
        source = read(os.path.join(RESOURCES, "morvane.1.in")).replace(b"@PROJECT_VERSION@", VERSION.encode())
        self.assertEqual(source, gzip.decompress(read(os.path.join(self.tree, "usr/share/man/man1/morvane.1.gz"))))

    def test_changelog_starts_with_this_version_signed_by_the_maintainer(self):
        text = gzip.decompress(read(os.path.join(self.tree, "usr/share/doc/morvane/changelog.gz"))).decode()
        self.assertRegex(text.splitlines()[0], rf"^morvane \({re.escape(VERSION)}\) \S+; urgency=\w+$")
        signature = re.search(r"^ -- (.+?)  (.+)$", text, re.MULTILINE)
        self.assertIsNotNone(signature, "no signature line")
        self.assertEqual(self.field("Maintainer"), signature.group(1))

    def test_compressed_files_carry_no_name_or_time(self):
        # gzip -n: the same source makes the same package.
        for path in ("usr/share/doc/morvane/changelog.gz", "usr/share/man/man1/morvane.1.gz"):
            header = read(os.path.join(self.tree, path))[:10]
            flags, mtime = header[3], int.from_bytes(header[4:8], "little")
            self.assertEqual((0, 0), (flags & 0x08, mtime), path)

    def test_lintian_reports_only_what_needs_a_licence(self):
        lintian = shutil.which("lintian")
        self.assertIsNotNone(lintian, "lintian is not installed (tools/bootstrap installs it)")
        result = subprocess.run([lintian, "--no-cfg", "--ignore-lintian-env", "--color", "never",
                                 "--display-level", ">=warning", "--tag-display-limit", "0", self.deb],
                                capture_output=True, text=True)
        # 2: tags of the levels it fails on were found; anything else is lintian's own failure.
        self.assertIn(result.returncode, (0, 2), result.stderr)
        found = {}
        for line in result.stdout.splitlines():
            tag = re.match(r"^[EW]: morvane(?: \w+)?: (\S+)", line)
            if tag:
                found.setdefault(tag.group(1), []).append(line)
        # Any other tag fails, and so does one of these that no longer comes up.
        self.assertEqual(sorted(LINTIAN_ACCEPTED), sorted(found), "\n".join(result.stdout.splitlines()))

    def test_desktop_entry_names_the_installed_program_and_icon(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(self.tree, "usr/share/applications/morvane.desktop"), encoding="utf-8")
        section = entry["Desktop Entry"]
        command = section["Exec"].split()[0]
        self.assertTrue(os.access(os.path.join(self.tree, "usr/bin", command), os.X_OK), command)
        for size in ICON_SIZES:
            self.assertTrue(os.path.isfile(os.path.join(
                self.tree, f"usr/share/icons/hicolor/{size}x{size}/apps/{section['Icon']}.png")), size)


class Zip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = f"Morvane-{VERSION}-win32"
        cls.made = make_package("ZIP", ".zip")
        cls.zip = os.path.join(WORK_DIR, cls.folder + ".zip")

    def setUp(self):
        self.assertEqual([self.zip], self.made)

    def test_holds_the_executable_and_the_read_me_in_one_folder(self):
        with zipfile.ZipFile(self.zip) as z:
            files = sorted(n for n in z.namelist() if not n.endswith("/"))
        self.assertEqual([f"{self.folder}/Morvane.exe", f"{self.folder}/README.txt"], files)

    def test_read_me_has_the_version_and_windows_line_ends(self):
        with zipfile.ZipFile(self.zip) as z:
            text = z.read(f"{self.folder}/README.txt")
        source = read(os.path.join(RESOURCES, "README-windows.txt")).replace(b"@PROJECT_VERSION@", VERSION.encode())
        self.assertEqual(source.replace(b"\n", b"\r\n"), text)

    def test_executable_keeps_its_resources(self):
        with zipfile.ZipFile(self.zip) as z:
            exe = z.read(f"{self.folder}/Morvane.exe")
        kinds = {(r.type, r.name) for r in rf.read_pe_resources(exe)}
        for kind in ((rf.RT_MANIFEST, 1), (rf.RT_VERSION, 1), (rf.RT_GROUP_ICON, "MAINICON")):
            self.assertIn(kind, kinds)


UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"


def listing(folder):
    """The files under folder, as paths relative to it."""
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, _, names in os.walk(folder) for name in names)


def same_path(a, b):
    return ntpath.normcase(a) == ntpath.normcase(b)


def read_shell_link(data):
    """The target, working folder, icon and icon index of a shell link (.lnk)."""
    (size,) = rf.unpack("<I", data)
    if size != 0x4C or data[4:20] != bytes.fromhex("0114020000000000c000000000000046"):
        raise rf.FormatError("not a shell link")
    (flags,) = rf.unpack("<I", data, 0x14)
    (icon_index,) = rf.unpack("<i", data, 0x38)
    link = {"icon_index": icon_index}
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


class Wine:
    """Windows programs under Wine, in a prefix and with a wineserver of their own."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all",
                        # No offer to install Wine's .NET and HTML engines, and no menu entries
                        # for the shortcuts in the Linux desktop of whoever runs the test.
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    def start(self):
        """A new prefix, with its server kept running until stop(), or for half a
        minute after the last program should the test be killed before that."""
        shutil.rmtree(self.prefix, ignore_errors=True)
        os.makedirs(self.prefix)
        subprocess.run(["wineserver", "-p30"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        self.run("wineboot", "-i")

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def run(self, *args, check=True):
        """Runs `wine ARGS...` to its end; its standard output. The output goes
        through files: Wine's services, started with the first program, would
        hold a pipe open."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run(["wine", *args], env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, timeout=120).returncode
            out.seek(0)
            err.seek(0)
            output, errors = (f.read().decode("utf-8", "replace") for f in (out, err))
        if check and status != 0:
            raise AssertionError(f"wine {' '.join(args)}: exit status {status}\n{errors}")
        return output

    def getenv(self, name):
        return self.run("cmd", "/c", "echo", f"%{name}%").strip()

    def unix_path(self, path):
        return self.run("winepath", "-u", path).strip()

    def registry_key(self, key):
        """The values (name: data as reg shows it) and the subkeys' names of a registry key."""
        path = key.split("\\", 1)[1]
        values, subkeys = {}, set()
        for line in self.run("reg", "query", key).splitlines():
            value = re.match(r"^ {4}(.*?) {4}(REG_\w+)(?: {4}(.*))?$", line)
            if value:
                values[value[1]] = value[3] or ""
            elif line.startswith("HKEY_"):
                below = ntpath.normcase(line.split("\\", 1)[1])
                if below.startswith(ntpath.normcase(path) + "\\"):
                    subkeys.add(below[len(path) + 1:].split("\\")[0])
        return values, subkeys


class Setup(unittest.TestCase):
    # Where it installs: (case, the folder given with /D or None for the default,
    # a file of the user's already in that folder or None). /D takes the folder
    # unquoted, spaces and all.
    FOLDERS = [
        ("default folder", None, None),
        ("folder given with /D that holds a file of the user's", r"C:\Tools\Prime Timer", "notes.txt"),
    ]

    @classmethod
    def setUpClass(cls):
        cls.wine = Wine(os.path.join(WORK_DIR, "wineprefix"))
        cls.wine.stop()  # a server that an interrupted run left, before its prefix goes
        # strip stamps a Windows executable with the time it runs, unless
        # SOURCE_DATE_EPOCH gives one: with the same, both strip the same bytes.
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(int(time.time())))
        cls.made = make_package("NSIS", ".exe", env)
        cls.setup = os.path.join(WORK_DIR, f"Morvane-{VERSION}-win32-setup.exe")
        # What it must install: the files of the install rules, stripped as CPack strips them.
        cls.expected = os.path.join(WORK_DIR, "expected")
        subprocess.run([shutil.which("cmake"), "--install", BUILD_DIR, "--prefix", cls.expected, "--strip"],
                       check=True, stdout=subprocess.DEVNULL, env=env)
        cls.addClassCleanup(cls.wine.stop)
        cls.wine.start()
        cls.local_app_data = cls.wine.getenv("LOCALAPPDATA")
        # The shortcut in the user's Start menu, and where it must not be: in everyone's.
        programs = r"Microsoft\Windows\Start Menu\Programs\Morvane.lnk"
        cls.shortcut, cls.common_shortcut = (cls.wine.unix_path(ntpath.join(cls.wine.getenv(folder), programs))
                                             for folder in ("APPDATA", "ProgramData"))

    def setUp(self):
        self.assertEqual([self.setup], self.made)

    def test_asks_for_no_elevation(self):
        manifests = [r.data for r in rf.read_pe_resources(read(self.setup)) if r.type == rf.RT_MANIFEST]
        self.assertEqual(1, len(manifests))
        levels = [e.get("level") for e in ET.fromstring(manifests[0]).iter()
                  if e.tag.endswith("}requestedExecutionLevel")]
        self.assertEqual(["asInvoker"], levels)

    def test_silent_install_and_uninstall_for_the_current_user(self):
        for case, folder, users_file in self.FOLDERS:
            with self.subTest(case=case):
                install_dir = folder or ntpath.join(self.local_app_data, "Programs", "Morvane")
                try:
                    self.install_and_uninstall(install_dir, folder is not None, users_file)
                finally:
                    self.remove_what_is_left(install_dir)

    def registered(self, root):
        return "morvane" in self.wine.registry_key(rf"{root}\{UNINSTALL}")[1]

    def install_and_uninstall(self, install_dir, give_folder, users_file):
        folder = self.wine.unix_path(install_dir)
        if users_file:
            os.makedirs(folder)
            with open(os.path.join(folder, users_file), "w") as f:
                f.write("the user's\n")
        # /D takes the rest of the command line as it stands, unquoted; wine would
        # quote an argument with a space, so the folder goes in as words.
        self.wine.run(self.setup, "/S", *(f"/D={install_dir}".split(" ") if give_folder else []))
        exe = ntpath.join(install_dir, "Morvane.exe")
        uninstaller = ntpath.join(install_dir, "Uninstall.exe")

        with self.subTest("files"):
            expected = listing(self.expected)
            self.assertEqual(sorted(expected + ["Uninstall.exe"] + ([users_file] if users_file else [])),
                             listing(folder))
            for name in expected:
                self.assertEqual(read(os.path.join(self.expected, name)), read(os.path.join(folder, name)), name)

        with self.subTest("shortcut"):
            self.assertFalse(os.path.exists(self.common_shortcut))
            link = read_shell_link(read(self.shortcut))
            self.assertTrue(same_path(exe, link["target"]), link)
            self.assertTrue(same_path(install_dir, link["working_dir"]), link)
            self.assertTrue(same_path(exe, link["icon"]), link)
            self.assertEqual(0, link["icon_index"])

        registration, _ = self.wine.registry_key(rf"HKCU\{UNINSTALL}\Morvane")
        with self.subTest("registration"):
            self.assertFalse(self.registered("HKLM"))
            values = dict(registration)
            kib = int(values.pop("EstimatedSize", "0"), 16)
            self.assertEqual({
                "DisplayName": "Morvane",
                "DisplayVersion": VERSION,
                "DisplayIcon": exe + ",0",
                "InstallLocation": install_dir,
                "UninstallString": f'"{uninstaller}"',
                "QuietUninstallString": f'"{uninstaller}" /S',
                "NoModify": "0x1",
                "NoRepair": "0x1",
            }, values)
            installed = [os.path.join(folder, name) for name in listing(folder) if name != users_file]
            self.assertAlmostEqual(sum(map(os.path.getsize, installed)) / 1024, kib, delta=len(installed))

        # As a deployment tool runs it: the registered command. The uninstaller
        # copies itself away, starts the copy and returns before the copy is done.
        command = re.fullmatch(r'"([^"]+)" ?(.*)', registration["QuietUninstallString"])
        self.wine.run(command[1], *command[2].split())

        def left():
            return {"folder": listing(folder) if os.path.isdir(folder) else None,
                    "shortcut": os.path.exists(self.shortcut),
                    "registration": self.registered("HKCU")}
        # The folder stays only for the user's file.
        nothing = {"folder": [users_file] if users_file else None, "shortcut": False, "registration": False}
        deadline = time.monotonic() + 60
        while left() != nothing and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(nothing, left())

    def remove_what_is_left(self, install_dir):
        """So that one case's failure leaves nothing for the next."""
        shutil.rmtree(self.wine.unix_path(install_dir), ignore_errors=True)
        for shortcut in (self.shortcut, self.common_shortcut):
            if os.path.exists(shortcut):
                os.remove(shortcut)
        for root in ("HKCU", "HKLM"):
            self.wine.run("reg", "delete", rf"{root}\{UNINSTALL}\Morvane", "/f", check=False)


if __name__ == "__main__":
    tests = {"deb": Deb, "zip": Zip, "setup": Setup}[KIND]
    unittest.main(argv=[sys.argv[0], "-v", tests.__name__])
