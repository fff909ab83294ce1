#!/usr/bin/python3
"""The .deb that CPack makes from the Linux build: its control fields, its files
and their modes, and lintian's verdict on it.

    deb_test.py BUILD_DIR WORK_DIR SOURCE_DIR PROJECT_VERSION [TEST...]"""

import configparser
import gzip
import os
import re
import shutil
import subprocess
import sys
import unittest

# The helper modules are imported from the source tree: no __pycache__ there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packages import RESOURCES, VERSION, WORK_DIR, main, make_package, read  # noqa: E402

ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]

# Lintian's errors and warnings about the .deb that stay, with the reason.
LINTIAN_ACCEPTED = {
    "no-copyright-file": "usr/share/doc/morvane/copyright states the licence, and none has been chosen yet",
}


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


if __name__ == "__main__":
    main(Deb)
