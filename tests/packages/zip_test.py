#!/usr/bin/python3
"""The .zip that CPack makes from a Windows build: one folder with the
executable, its resources kept, and the read-me.

    zip_test.py BUILD_DIR WORK_DIR SOURCE_DIR PROJECT_VERSION [TEST...]"""

import os
import sys
import unittest
import zipfile

# The helper modules are imported from the source tree: no __pycache__ there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# resource_formats, which reads the executable's resources, is tests/resources's.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources"))
import resource_formats as rf  # noqa: E402
from packages import ARCH, RESOURCES, VERSION, WORK_DIR, main, make_package, read  # noqa: E402


class Zip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = f"Morvane-{VERSION}-{ARCH}"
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
    main(Zip)
