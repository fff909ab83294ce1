#!/usr/bin/python3
"""The Windows Installer package that CPack makes from a Windows build: its
tables read back, and its installation, repair, upgrade and removal under
Wine's msiexec, each test in a Wine prefix, with a wineserver and an X server
of its own (tests/support/harness.py), so that CTest runs them side by side.

    msi_test.py BUILD_DIR WORK_DIR SOURCE_DIR PROJECT_VERSION PACKAGE_PROBE PACKAGES_DIR [TEST...]

Make (the fixture of the others) makes the packages into PACKAGES_DIR: CPack's,
and from the same staged files one a version later, one of the other
architecture, one of this version with a README.txt that says more (other
bytes of the same product), and one by 1.0.0's package source (release-1.0.0/,
as it was released), which the upgrade from 1.0.0 installs first. PACKAGE_PROBE
(package_probe.exe) reads and closes windows."""

import datetime
import hashlib
import json
import ntpath
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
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
import msi_rules  # noqa: E402
sys.path.insert(0, os.path.join(SOURCE_DIR, "packaging"))
import make_msi  # noqa: E402
import olefile  # noqa: E402

PACKAGE_PROBE, PACKAGES = sys.argv[5:7]
OTHER_ARCH = {"win32": "win64", "win64": "win32"}[ARCH]
MAKE_MSI = os.path.join(SOURCE_DIR, "packaging", "make_msi.py")
CHECKS_DLL = os.path.join(BUILD_DIR, "packaging", "folder_checks.dll")
RELEASE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "release-1.0.0")
UPGRADE_CODE = "{" + str(make_msi.UPGRADE_CODE).upper() + "}"
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
# Windows Installer's own status when another installation is in progress.
ERROR_INSTALL_ALREADY_RUNNING = 1618
ERROR_SUCCESS_REBOOT_REQUIRED = 3010
ERROR_FUNCTION_FAILED = 1627
ERROR_INSTALL_FAILURE = 1603


def later_version(version):
    major, minor, patch = map(int, version.split("."))
    return f"{major}.{minor}.{patch + 1}"


def package(version=VERSION, arch=ARCH):
    return os.path.join(PACKAGES, f"Morvane-{version}-{arch}.msi")


def changed_package():
    """A package of this version and architecture from the staged files with a
    README.txt that says one thing more: other bytes, the same product."""
    return os.path.join(PACKAGES, f"Morvane-{VERSION}-{ARCH}-changed.msi")


def packed_epoch():
    """The time the packages were made with: SOURCE_DATE_EPOCH, or else the
    time of the source's last commit, as CPack took it (Make records it)."""
    return int(read(os.path.join(PACKAGES, "epoch")))


def release_package():
    """1.0.0's package: its source as released, with today's staged files."""
    return os.path.join(PACKAGES, f"Morvane-1.0.0-{ARCH}-release.msi")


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
    # msiinfo writes a table's streams (Icon, Binary) into files where it runs.
    with tempfile.TemporaryDirectory() as streams:
        text = subprocess.run(["msiinfo", "export", os.path.abspath(msi), name], check=True, capture_output=True,
                              text=True, cwd=streams).stdout
    return [line.split("\t") for line in text.splitlines()[3:]]


class Make(unittest.TestCase):
    """The packages the other tests install: CPack's, and two made from its
    staged files by the same script."""

    def test_make_the_packages(self):
        shutil.rmtree(PACKAGES, ignore_errors=True)
        os.makedirs(PACKAGES)
        # The time CPack packs with (PackagingGenerator.cmake), for the summary's
        # times: SOURCE_DATE_EPOCH, or the last commit's, or outside a Git
        # checkout 1980's start.
        epoch = os.environ.get("SOURCE_DATE_EPOCH")
        if not epoch:
            commit = subprocess.run(["git", "-C", SOURCE_DIR, "log", "-1", "--format=%ct"], capture_output=True,
                                    text=True)
            epoch = commit.stdout.strip() if commit.returncode == 0 and commit.stdout.strip().isdigit() else "315532800"
        with open(os.path.join(PACKAGES, "epoch"), "w") as f:
            f.write(epoch)
        # The packages made here from the staged files, with the same time.
        env = dict(os.environ, SOURCE_DATE_EPOCH=epoch)
        subprocess.run([shutil.which("cpack"), "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                        "-G", "External", "-B", PACKAGES], check=True, stdout=subprocess.DEVNULL)
        self.assertTrue(os.path.isfile(package()), os.listdir(PACKAGES))
        found = [top for top, _, names in os.walk(os.path.join(PACKAGES, "_CPack_Packages")) if "Morvane.exe" in names]
        self.assertEqual(1, len(found), found)
        os.rename(found[0], staged())
        shutil.rmtree(os.path.join(PACKAGES, "_CPack_Packages"))
        icon = os.path.join(SOURCE_DIR, "resources", "morvane.ico")
        wxs = os.path.join(SOURCE_DIR, "packaging", "morvane.wxs")
        for version, arch in ((later_version(VERSION), ARCH), (VERSION, OTHER_ARCH)):
            subprocess.run(["/usr/bin/python3", MAKE_MSI, wxs, staged(), icon, CHECKS_DLL, version, arch,
                            package(version, arch)], check=True, env=env)
        changed = os.path.join(PACKAGES, "staged-changed")
        shutil.copytree(staged(), changed)
        with open(os.path.join(changed, "README.txt"), "ab") as f:
            f.write(b"One line more.\r\n")
        subprocess.run(["/usr/bin/python3", MAKE_MSI, wxs, changed, icon, CHECKS_DLL, VERSION, ARCH, changed_package()],
                       check=True, env=env)
        subprocess.run(["/usr/bin/python3", os.path.join(RELEASE, "make_msi.py"), os.path.join(RELEASE, "morvane.wxs"),
                        staged(), icon, "1.0.0", ARCH, release_package()], check=True, env=env)


def cabinet_times(msi):
    """{file name: time} of the files in a package's cabinet (morvane.cab):
    the CFFILE entries' MS-DOS dates and times."""
    with tempfile.TemporaryDirectory() as where:
        cabinet = subprocess.run(["msiinfo", "extract", os.path.abspath(msi), "morvane.cab"], check=True,
                                 capture_output=True, cwd=where).stdout
    if cabinet[:4] != b"MSCF":
        raise rf.FormatError("the package's cabinet is not one")
    (files_at,) = rf.unpack("<I", cabinet, 16)
    (count,) = rf.unpack("<H", cabinet, 28)
    found, at = {}, files_at
    for _ in range(count):
        _, _, _, date, clock, _ = rf.unpack("<IIHHHH", cabinet, at)
        end = cabinet.index(b"\0", at + 16)
        found[cabinet[at + 16:end].decode("ascii")] = datetime.datetime(
            1980 + (date >> 9), (date >> 5) & 15, date & 31, clock >> 11, (clock >> 5) & 63, (clock & 31) * 2)
        at = end + 1
    return found


class BuildErrors(unittest.TestCase):
    """A build step of the package that fails fails cpack, even where the
    output folder holds an older package of the same name, which cpack would
    otherwise report as the one it made."""

    def test_a_failing_step_fails_cpack(self):
        shutil.rmtree(WORK_DIR, ignore_errors=True)
        os.makedirs(WORK_DIR)
        broken_source = os.path.join(WORK_DIR, "broken.wxs")
        with open(broken_source, "w") as f:
            f.write('<?xml version="1.0" encoding="utf-8"?>\n<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">\n'
                    '  <Product Id="*"\n')
        # (what fails, the CPack variable changed, its value)
        cases = [("wixl refuses the package's source", "CPACK_MORVANE_WXS", broken_source),
                 ("the custom actions' DLL is missing", "CPACK_MORVANE_CHECKS_DLL",
                  os.path.join(WORK_DIR, "missing", "folder_checks.dll"))]
        for what, variable, value in cases:
            with self.subTest(what):
                into = os.path.join(WORK_DIR, variable)
                os.makedirs(into)
                older = os.path.join(into, os.path.basename(package()))
                with open(older, "wb") as f:
                    f.write(b"an older package")
                run = subprocess.run([shutil.which("cpack"), "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                                      "-G", "External", "-B", into, "-D", f"{variable}={value}"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                self.assertNotEqual(0, run.returncode, f"cpack reported the package made:\n{run.stderr[-2000:]}")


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

    def test_every_file_in_a_component_of_its_own_with_fixed_guids(self):
        components = {row[0]: row for row in self.rows("Component")}
        files = {row[0]: row for row in self.rows("File")}
        self.assertEqual({"Morvane.exe", "README.txt"}, set(files))
        owners = [row[1] for row in files.values()]
        self.assertEqual(len(owners), len(set(owners)), "a component holds two files")
        for row in files.values():
            self.assertEqual("INSTALLDIR", components[row[1]][2])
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

    def test_no_guid_of_1_0_0_with_another_key_path(self):
        # A component's GUID names its key path: where 1.0.0's had a file or a
        # folder and this one a value of HKCU, the GUID is new.
        def key_paths(msi):
            t = msi_rules.tables(msi)
            found = {}
            for component in t["Component"]:
                key = msi_rules.registry_key_path(t, component)
                found[component["ComponentId"]] = (("registry", key["Root"], key["Key"], key["Name"]) if key else
                                                   ("file or folder", component["KeyPath"] or component["Directory_"]))
            return found
        old, new = key_paths(release_package()), key_paths(self.msi)
        for guid in set(old) & set(new):
            self.assertEqual(old[guid], new[guid], guid)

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

    def test_the_shortcut_with_its_file_and_the_folders_removed_when_empty(self):
        files = {row[0]: row for row in self.rows("File")}
        shortcuts = self.rows("Shortcut")
        self.assertEqual(1, len(shortcuts))
        shortcut = shortcuts[0]
        self.assertEqual(("ProgramMenuFolder", "Morvane", "[#Morvane.exe]"), (shortcut[1], shortcut[2], shortcut[4]))
        self.assertEqual(files["Morvane.exe"][1], shortcut[3], "the shortcut is not in its file's component")
        self.assertEqual("INSTALLDIR", shortcut[11])
        # On uninstall (2), each when empty: the installation's folder, and the
        # users' programs folder that it may have made.
        self.assertEqual([["Executable", "", "INSTALLDIR", "2"], ["UserProgramsFolder", "", "UserPrograms", "2"]],
                         sorted(row[1:] for row in self.rows("RemoveFile")))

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
        # 1.0.0's package has the same UpgradeCode: this one replaces it.
        self.assertEqual(UPGRADE_CODE, dict(row[:2] for row in self.rows("Property", release_package()))["UpgradeCode"])

    def test_the_codes_and_times_the_build_records(self):
        # Windows Installer takes a package whose package code it has cached
        # for the cached one: two packages of other bytes never share one, even
        # of the same version and architecture; and no package code is a
        # product code. A major upgrade, and the other architecture, is another
        # product; other bytes of one version and architecture are the same
        # one. The summary's times (FILETIME, counted from 1601) and the
        # cabinet's files' times are the time the packages were made with.
        packages = {"this": self.msi, "other architecture": self.other,
                    "later version": package(later_version(VERSION)), "other bytes, same version": changed_package()}
        summaries = {}
        for what, msi in packages.items():
            with olefile.OleFileIO(msi) as ole:
                summaries[what] = ole.get_metadata()
        codes = {what: summary.revision_number.decode("ascii") for what, summary in summaries.items()}
        for what, code in codes.items():
            self.assertRegex(code, r"^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}$", what)
        self.assertEqual(len(codes), len(set(codes.values())), codes)
        products = {what: dict(row[:2] for row in self.rows("Property", msi))["ProductCode"]
                    for what, msi in packages.items()}
        self.assertEqual(set(), set(products.values()) & set(codes.values()))
        self.assertEqual(products["this"], products.pop("other bytes, same version"))
        self.assertEqual(len(products), len(set(products.values())), products)
        epoch = datetime.datetime.fromtimestamp(packed_epoch(), datetime.timezone.utc).replace(tzinfo=None)
        for what, summary in summaries.items():
            with self.subTest(what):
                self.assertEqual((epoch, epoch), (summary.create_time, summary.last_saved_time))
                # The cabinet keeps times to two seconds (an MS-DOS date and time).
                self.assertEqual({"Morvane.exe": epoch.replace(second=epoch.second // 2 * 2),
                                  "README.txt": epoch.replace(second=epoch.second // 2 * 2)},
                                 cabinet_times(packages[what]))

    def test_the_custom_actions_dll_of_the_packages_machine_without_a_link_time(self):
        # The DLL goes into the Binary table as linked, not through CPack's
        # strip, which would stamp it: its header's TimeDateStamp is the
        # linker's (0 with -Wl,--no-insert-timestamp), or each build's package
        # differs.
        with tempfile.TemporaryDirectory() as where:
            image = subprocess.run(["msiinfo", "extract", os.path.abspath(self.msi), "Binary.FolderChecks"],
                                   check=True, capture_output=True, cwd=where).stdout
        (pe,) = rf.unpack("<I", image, 0x3C)
        self.assertEqual(b"PE\0\0", image[pe:pe + 4])
        machine, _, stamp = rf.unpack("<HHI", image, pe + 4)
        self.assertEqual(({"win32": 0x14C, "win64": 0x8664}[ARCH], 0), (machine, stamp))

    def test_no_component_stays_after_the_removal(self):
        # A permanent component (msidbComponentAttributesPermanent) is never
        # removed: its files, shortcut and registry values would outlast the
        # removal.
        for msi in (self.msi, self.other):
            for row in self.rows("Component", msi):
                with self.subTest(f"{row[0]} {os.path.basename(msi)}"):
                    self.assertEqual(0, int(row[3]) & 16, f"attributes {row[3]}")

    def test_the_installed_apps_entry_has_the_icon(self):
        properties = dict(row[:2] for row in self.rows("Property"))
        self.assertEqual("Morvane", properties["Manufacturer"])
        self.assertEqual("1", properties["ARPNOMODIFY"])
        self.assertEqual([properties["ARPPRODUCTICON"]], [row[0] for row in self.rows("Icon")])

    def test_the_executable_versioned_from_its_version_block_the_read_me_unversioned_with_its_hash(self):
        files = {row[0]: row for row in self.rows("File")}
        image = read(os.path.join(staged(), "Morvane.exe"))
        (block,) = [r.data for r in rf.read_pe_resources(image) if r.type == 16]
        root = rf.read_version_node(block)
        fixed = rf.read_fixed_file_info(root.value)
        version = (f"{fixed['FileVersionMS'] >> 16}.{fixed['FileVersionMS'] & 0xFFFF}."
                   f"{fixed['FileVersionLS'] >> 16}.{fixed['FileVersionLS'] & 0xFFFF}")
        (variables,) = [node for node in root.children if node.key == "VarFileInfo"]
        (translation,) = [node.value for node in variables.children if node.key == "Translation"]
        language = str(rf.unpack("<H", translation)[0])
        self.assertEqual([version, language], files["Morvane.exe"][4:6])
        self.assertEqual(str(len(image)), files["Morvane.exe"][3])
        # Windows Installer leaves an unversioned file alone on repair when it
        # was changed after it was installed: the hash row is what it compares
        # (MD5, as four little-endian 32-bit integers). A versioned file has none.
        self.assertEqual(["", ""], files["README.txt"][4:6])
        hashes = {row[0]: row for row in self.rows("MsiFileHash")}
        self.assertEqual({"README.txt"}, set(hashes))
        digest = hashlib.md5(read(os.path.join(staged(), "README.txt"))).digest()
        self.assertEqual([str(n) for n in struct.unpack("<4i", digest)], hashes["README.txt"][2:6])
        properties = dict(row[:2] for row in self.rows("Property"))
        self.assertNotIn("REINSTALLMODE", properties)

    def test_the_folder_found_from_the_registration_and_checked_before_anything_is_written(self):
        actions = {row[0]: row[1:] for row in self.rows("CustomAction")}
        # Type 1: a function of a DLL in the Binary table; 19: an error; 51: a property.
        self.assertEqual(["1", "FolderChecks", "FindInstalledFolder"], actions["FindInstalledFolder"][:3])
        self.assertEqual(["1", "FolderChecks", "CheckFolder"], actions["CheckFolder"][:3])
        self.assertEqual(["19", "", "[MORVANE_REFUSAL]"], actions["RefuseFolder"][:3])
        self.assertEqual(["51", "ARPINSTALLLOCATION", "[INSTALLDIR]"], actions["SetInstallLocation"][:3])
        for name in ("InstallUISequence", "InstallExecuteSequence"):
            with self.subTest(name):
                rows = {row[0]: (row[1], int(row[2])) for row in self.rows(name)}
                self.assertLess(rows["FindRelatedProducts"][1], rows["FindInstalledFolder"][1])
                self.assertLess(rows["FindInstalledFolder"][1], rows["CostFinalize"][1])
                self.assertLess(rows["CostFinalize"][1], rows["CheckFolder"][1])
                self.assertEqual('NOT REMOVE~="ALL"', rows["CheckFolder"][0])
        rows = {row[0]: (row[1], int(row[2])) for row in self.rows("InstallExecuteSequence")}
        self.assertEqual("MORVANE_REFUSAL", rows["RefuseFolder"][0])
        order = sorted(("CheckFolder", "RefuseFolder", "InstallValidate", "PointFormerRemovalAtItsFolder",
                        "RemoveExistingProducts", "InstallInitialize"), key=lambda action: rows[action][1])
        self.assertEqual(["CheckFolder", "RefuseFolder", "InstallValidate", "PointFormerRemovalAtItsFolder",
                          "RemoveExistingProducts", "InstallInitialize"], order)
        self.assertLess(rows["SetInstallLocation"][1], rows["InstallInitialize"][1])
        self.assertEqual([], self.rows("AppSearch") + self.rows("RegLocator"), "a search of the user's registry")


class Validation(unittest.TestCase):
    """The validation rules that apply to a per-user package (msi_rules), on
    both architectures' packages; and each rule on a copy of the package that
    breaks it, where it must name itself."""

    # For each rule, SQL that breaks it, from the tables of the package.
    BREAKS = {
        "ICE08": lambda t: [f"UPDATE `Component` SET `ComponentId` = '{t['Component'][0]['ComponentId']}' "
                            f"WHERE `Component` = '{t['Component'][1]['Component']}'"],
        "ICE18": lambda t: ["UPDATE `Component` SET `KeyPath` = '', `Attributes` = "
                            f"{component_attributes(t, 'UserProgramsFolder') & ~4} "
                            "WHERE `Component` = 'UserProgramsFolder'",
                            "DELETE FROM `RemoveFile` WHERE `Component_` = 'UserProgramsFolder'"],
        "ICE21": lambda t: ["DELETE FROM `FeatureComponents` WHERE `Component_` = 'ReadMe'"],
        "ICE27": lambda t: ["UPDATE `InstallExecuteSequence` SET `Sequence` = 1450 WHERE `Action` = 'CostFinalize'"],
        "ICE38": lambda t: ["UPDATE `Component` SET `KeyPath` = 'README.txt', `Attributes` = "
                            f"{component_attributes(t, 'ReadMe') & ~4} WHERE `Component` = 'ReadMe'"],
        "ICE43": lambda t: ["UPDATE `Component` SET `KeyPath` = 'Morvane.exe', `Attributes` = "
                            f"{component_attributes(t, 'Executable') & ~4} WHERE `Component` = 'Executable'"],
        "ICE57": lambda t: ["UPDATE `Registry` SET `Root` = 2 WHERE `Component_` = 'ReadMe'"],
        "ICE60": lambda t: ["UPDATE `File` SET `Language` = '' WHERE `File` = 'Morvane.exe'"],
        "ICE61": lambda t: ["DELETE FROM `Property` WHERE `Property` = 'SecureCustomProperties'"],
        "ICE63": lambda t: ["UPDATE `InstallExecuteSequence` SET `Sequence` = 4001 "
                            "WHERE `Action` = 'RemoveExistingProducts'"],
        "ICE64": lambda t: ["DELETE FROM `RemoveFile` WHERE `DirProperty` = 'UserPrograms'"],
        "ICE69": lambda t: ["UPDATE `Shortcut` SET `Component_` = 'ReadMe'"],
        "ICE77": lambda t: ["UPDATE `CustomAction` SET `Type` = 1025 WHERE `Action` = 'CheckFolder'"],
        "ICE80": lambda t: ["UPDATE `Component` SET `Attributes` = "
                            f"{component_attributes(t, 'ReadMe') ^ 256} WHERE `Component` = 'ReadMe'"],
        "ICE82": lambda t: ["UPDATE `InstallExecuteSequence` SET `Sequence` = "
                            f"{msi_rules.sequence(t, 'InstallExecuteSequence')['CostFinalize']} "
                            "WHERE `Action` = 'CheckFolder'"],
        "ICE91": lambda t: ["INSERT INTO `Property` (`Property`, `Value`) VALUES ('ALLUSERS', '1')"],
        "ICE105": lambda t: ["UPDATE `CustomAction` SET `Type` = 3073 WHERE `Action` = 'CheckFolder'"],
    }

    def test_the_packages_keep_every_rule(self):
        for msi in (package(), package(arch=OTHER_ARCH)):
            t = msi_rules.tables(msi)
            for name, rule in msi_rules.RULES.items():
                with self.subTest(f"{name} {os.path.basename(msi)}"):
                    self.assertEqual([], rule(t))

    def test_each_rule_names_itself_on_a_package_that_breaks_it(self):
        self.assertEqual(set(msi_rules.RULES), set(self.BREAKS))
        t = msi_rules.tables(package())
        for name, breaks in self.BREAKS.items():
            with self.subTest(name):
                broken = os.path.join(WORK_DIR, f"broken-{name}.msi")
                os.makedirs(WORK_DIR, exist_ok=True)
                shutil.copyfile(package(), broken)
                for query in breaks(t):
                    subprocess.run(["msibuild", broken, "-q", query], check=True)
                found = msi_rules.RULES[name](msi_rules.tables(broken))
                self.assertTrue(found, f"{name} holds on a package that breaks it")
                self.assertTrue(all(line.startswith(name + ":") for line in found), found)
                os.remove(broken)


def component_attributes(t, name):
    return next(int(row["Attributes"]) for row in t["Component"] if row["Component"] == name)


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

    def entries(self):
        """The installed apps' entries of Morvane's UpgradeCode: {product code:
        (key, reg's view option or none)}. Wine keeps even a per-user
        product's entry in HKLM."""
        found = {}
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
                        key = rf"{root}\{UNINSTALL}\{code}"
                        values, _ = self.wine.registry_key(key, *view)
                        if values.get("DisplayName") == "Morvane":
                            found[code] = (key, view, values)
        return found

    def registered(self):
        """The products of Morvane's UpgradeCode in the installed apps, each
        with its version and publisher; and whether the user's registry holds
        Morvane's key."""
        entries = {code: (values["DisplayVersion"], values["Publisher"])
                   for code, (_, _, values) in self.entries().items()}
        status, output, _ = self.wine.run_status("reg", "query", r"HKCU\Software\Morvane")
        return entries, status == 0

    def point_the_registry_at(self, folder):
        """What any program of the user's can change: the folder in
        HKCU\\Software\\Morvane, and the installed-apps entry's InstallLocation."""
        self.wine.run("reg", "add", r"HKCU\Software\Morvane", "/v", "InstallDir", "/t", "REG_SZ", "/d", folder, "/f")
        for key, view, _ in self.entries().values():
            self.wine.run("reg", "add", key, "/v", "InstallLocation", "/t", "REG_SZ", "/d", folder, "/f", *view)

    def msiexec_logged(self, *args):
        """msiexec ARGS... /qn with a verbose log; its status and the log."""
        log = os.path.join(WORK_DIR, f"msiexec-{getattr(self, 'runs', 0) + 1}.log")
        status = self.msiexec(*args, "/l*v", self.wine.windows_path(log))
        data = read(log) if os.path.exists(log) else b""
        return status, data.decode("utf-16") if data[:2] == b"\xff\xfe" else data.decode("cp1252", "replace")

    @staticmethod
    def refusal(log):
        """The reason the log gives for refusing the folder, or None."""
        match = re.search(r"Morvane cannot be installed in [^\r\n]*", log)
        return match[0] if match else None

    def real_folder(self, folder):
        """A folder of the prefix, made a folder of its own where Wine links it
        to one of the Unix user's (Documents): the test writes nothing outside."""
        unix = self.wine.unix_path(folder)
        if os.path.islink(unix):
            os.remove(unix)
        os.makedirs(unix, exist_ok=True)
        return folder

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
    # A user's own files of the names of the package's.
    SAME_NAMED = {"Morvane.exe": "the user's own program\r\n", "README.txt": "the user's own notes\r\n"}

    def test_a_changed_registry_moves_no_repair_upgrade_or_removal(self):
        # The folder in the user's registry and the installed-apps entry changed
        # to the user's Documents, which holds a Morvane.exe and a README.txt of
        # the user's, and INSTALLDIR given as that folder too: each acts on the
        # folder Windows Installer registered.
        documents = self.real_folder(ntpath.join(self.wine.getenv("USERPROFILE"), "Documents"))
        unix_documents = self.wine.unix_path(documents)
        self.put(unix_documents, self.SAME_NAMED)
        mine = folder_files(unix_documents)
        self.assertEqual(0, self.install())
        later = package(later_version(VERSION))
        for step, args, version in (
                ("repair", ("/i", package(), "REINSTALL=ALL", "REINSTALLMODE=omus"), VERSION),
                ("upgrade", ("/i", later), later_version(VERSION))):
            with self.subTest(step):
                self.point_the_registry_at(documents)
                self.assertEqual(0, self.msiexec(*args[:1], self.wine.windows_path(args[1]), *args[2:],
                                                 f"INSTALLDIR={documents}"))
                self.assertEqual(mine, folder_files(unix_documents))
                self.assert_installed(version=version)
        with self.subTest("removal"):
            self.point_the_registry_at(documents)
            # Of whichever is installed, as the installed apps' Remove runs it.
            (code,) = self.registered()[0]
            self.assertEqual(0, self.msiexec(f"/X{code}", f"INSTALLDIR={documents}"))
            self.assertEqual(mine, folder_files(unix_documents))
            self.assertFalse(os.path.exists(self.unix_folder))
            self.assertEqual(({}, False), self.registered())

    def test_the_upgrade_from_1_0_0(self):
        # 1.0.0's components had the files and a folder as key paths; these have
        # values of HKCU and new GUIDs: the upgrade removes 1.0.0 whole first.
        # Its package's removal reads the folder from HKCU\Software\Morvane:
        # changed to a folder of the user's, the upgrade points it back at the
        # folder Windows Installer registered 1.0.0's executable in.
        elsewhere = r"C:\Tools\Elsewhere"
        self.put(self.wine.unix_path(elsewhere), self.SAME_NAMED)
        mine = folder_files(self.outside)
        self.assertEqual(0, self.install(release_package()))
        self.assert_installed(version="1.0.0")
        self.wine.run("reg", "add", r"HKCU\Software\Morvane", "/v", "InstallDir", "/t", "REG_SZ", "/d", elsewhere, "/f")
        later = package(later_version(VERSION))
        self.assertEqual(0, self.install(later))
        self.assertEqual(mine, folder_files(self.outside))
        self.assert_installed(version=later_version(VERSION))
        self.assertEqual({"Morvane.exe", "README.txt"}, set(os.listdir(self.unix_folder)))
        self.assertEqual(0, self.msiexec("/x", self.wine.windows_path(later)))
        self.assertEqual(mine, folder_files(self.outside))
        self.assertFalse(os.path.exists(self.unix_folder))
        self.assertEqual(({}, False), self.registered())

    def assert_refused(self, folder, named, *files):
        """An installation into folder (the default one when None) ends non-zero
        with a refusal in its log that names named (a file's path, or the
        folder), having changed nothing: the user's folders, the files given
        (Unix paths), the registrations, the shortcut."""
        drive = self.wine.drive_c()

        def everything():
            return (self.state(), {path: read(path) for path in files},
                    sorted(name for name in os.listdir(drive) if not re.fullmatch(r"msiexec-\d+\.bat", name)))
        before = everything()
        status, log = self.msiexec_logged("/i", self.wine.windows_path(package()),
                                          *([f"INSTALLDIR={folder}"] if folder is not None else []))
        self.assertNotEqual(0, status)
        refusal = self.refusal(log)
        self.assertIsNotNone(refusal, f"no refusal in the log:\n{log[-4000:]}")
        self.assertIn(ntpath.normcase(named), ntpath.normcase(refusal))
        self.assertEqual(before, everything())
        self.assertFalse(os.path.exists(self.shortcut))
        return refusal

    def test_a_folder_holding_a_same_named_file_of_the_users_is_refused(self):
        for folder, files, named in (
                (r"C:\Tools\Other Morvane", {**self.SAME_NAMED, "notes.txt": "the user's\r\n"}, "Morvane.exe"),
                (r"C:\Tools\Notes", {"README.txt": "the user's own notes\r\n"}, "README.txt"),
                ("C:\\", {"README.txt": "the user's own notes\r\n"}, "README.txt"),
                (None, {"Morvane.exe": "the user's own program\r\n"}, "Morvane.exe")):
            with self.subTest(folder or "the default folder"):
                unix = self.wine.unix_path(folder) if folder else self.unix_folder
                self.put(unix, files)
                paths = [os.path.join(unix, name) for name in files]
                self.assert_refused(folder, ntpath.join(folder or self.folder, named), *paths)
                for path in paths:
                    os.remove(path)
        with self.subTest("other files of the user's: installed, and kept at the removal"):
            self.put(self.wine.unix_path(r"C:\Tools\Other Morvane"), {"notes.txt": "the user's\r\n"})
            self.assertEqual(0, self.install(None, r"INSTALLDIR=C:\Tools\Other Morvane"))
            self.assertEqual(0, self.msiexec("/x", self.wine.windows_path(package())))
            self.assertEqual(["notes.txt"], os.listdir(self.wine.unix_path(r"C:\Tools\Other Morvane")))

    def test_a_folder_path_windows_cannot_take_is_refused_and_leaves_nothing(self):
        def folder_of(length):
            """C:\\Tools and folders of at most 100 characters below it, length in all."""
            folder = r"C:\Tools"
            while len(folder) < length:
                size = min(100, length - len(folder) - 1)
                if length - len(folder) - 1 - size == 1:  # a folder after it would have no name
                    size -= 1
                folder += "\\" + "d" * size
            return folder
        executable = len("\\Morvane.exe")
        for name, folder in (("313 characters", folder_of(313)),
                             ("the executable's path 260 characters", folder_of(260 - executable)),
                             ("relative", r"Tools\Morvane"), ("relative to a drive's folder", r"C:Tools\Morvane")):
            with self.subTest(name):
                self.assert_refused(folder, folder)
        with self.subTest("the executable's path 259 characters: installed"):
            folder = folder_of(259 - executable)
            self.assertEqual(259, len(folder + "\\Morvane.exe"))
            before = folder_files(self.outside)
            self.assertEqual(0, self.install(None, f"INSTALLDIR={folder}"))
            self.assert_installed(folder)
            self.assertEqual(0, self.msiexec("/x", self.wine.windows_path(package())))
            self.assertEqual(({}, False), self.registered())
            self.assertFalse(os.path.exists(self.wine.unix_path(folder)))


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
            # All three at once: what a component left behind shows whole.
            self.assertEqual({"folder": users, "shortcut": False, "registered": ({}, False)},
                             {"folder": folder_files(self.unix_folder), "shortcut": os.path.exists(self.shortcut),
                              "registered": self.registered()})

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
        self.assertEqual(ERROR_INSTALL_FAILURE, self.install())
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
        # end so (seen on two cores), or the later one finds the other's files
        # there before the other has registered them and refuses the folder
        # (ERROR_INSTALL_FAILURE); either way the end state must be the same.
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
                                     [0, ERROR_SUCCESS_REBOOT_REQUIRED], [0, ERROR_INSTALL_FAILURE],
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
                status, log = self.msiexec_logged("/i", msi)
                if status != 0 and not ended and self.refusal(log):
                    # Wine's engine leaves a killed installation's files (Windows
                    # rolls it back), no product's: the next one refuses them,
                    # naming one. Once they are gone it must complete.
                    seen[-1] += f"; the next refused the files it left ({self.refusal(log)})"
                    self.assertLessEqual(set(os.listdir(self.unix_folder)), {"Morvane.exe", "README.txt"})
                    shutil.rmtree(self.unix_folder)
                    status = self.install()
                self.assertEqual(0, status)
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
