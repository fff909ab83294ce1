#!/usr/bin/python3
"""Makes the package with CPack from a built tree and checks what it holds.

    package_test.py deb|zip BUILD_DIR WORK_DIR SOURCE_DIR PROJECT_VERSION"""

import configparser
import glob
import os
import shutil
import subprocess
import sys
import unittest
import zipfile

# The helper module is imported from the source tree: no __pycache__ there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import resource_formats as rf  # noqa: E402

KIND, BUILD_DIR, WORK_DIR, SOURCE_DIR, VERSION = sys.argv[1:6]
RESOURCES = os.path.join(SOURCE_DIR, "resources")
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_package(generator, extension):
    """Runs CPack into a fresh folder; the package files it made there."""
    shutil.rmtree(WORK_DIR, ignore_errors=True)
    os.makedirs(WORK_DIR)
    cpack = shutil.which("cpack")
    subprocess.run([cpack, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-G", generator,
                    "-B", WORK_DIR], check=True, stdout=subprocess.DEVNULL)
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
                    "./usr/share/applications/morvane.desktop": "-rw-r--r--"}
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


if __name__ == "__main__":
    tests = {"deb": Deb, "zip": Zip}[KIND]
    unittest.main(argv=[sys.argv[0], "-v", tests.__name__])
