#!/usr/bin/python3
"""The setup program that CPack makes with NSIS from a Windows build: it and its
uninstaller run under Wine, silently and through their windows, in a prefix
and with a wineserver of their own under WORK_DIR, on an X server of their own
(tests/support/harness.py); SETUP_PROBE (setup_probe.exe) reads and clicks the
windows.

    setup_test.py BUILD_DIR WORK_DIR SOURCE_DIR PROJECT_VERSION SETUP_PROBE [TEST...]"""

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
import xml.etree.ElementTree as ET

# The helper modules are imported from the source tree: no __pycache__ there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# packages first: it puts tests/support, where harness is, on the path.
from packages import ARCH, BUILD_DIR, VERSION, WORK_DIR, main, make_package, read  # noqa: E402
import resource_formats as rf  # noqa: E402
from harness import Wine, XServer  # noqa: E402

SETUP_PROBE = sys.argv[5] if len(sys.argv) > 5 else None

UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
# What the setup keeps in the installation's folder: its record of the files it
# put there, and the folder it stages them in.
RECORD = "Morvane.install"
STAGING = "Morvane.setup"


def listing(folder):
    """The files under folder, as paths relative to it."""
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, _, names in os.walk(folder) for name in names)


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



class Screen:
    """The windows on Wine's display, read and clicked through setup_probe."""

    def __init__(self, wine):
        self.wine = wine

    def probe(self, *args):
        return self.wine.run(SETUP_PROBE, *args)

    def windows(self):
        return [json.loads(line) for line in self.probe("windows").splitlines() if line.strip()]

    def processes(self):
        return [json.loads(line).lower() for line in self.probe("processes").splitlines() if line.strip()]

    def wait_for(self, what, find, seconds=30):
        """The first non-empty result of find(windows), waited for."""
        deadline = time.monotonic() + seconds
        while True:
            windows = self.windows()
            found = find(windows)
            if found:
                return found
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} in {json.dumps(windows, indent=1)}")
            time.sleep(0.2)

    def wait_for_window(self, what, title=None, class_name=None, text=None, seconds=30):
        """A visible top-level window with this caption, class, and a visible
        control whose text holds text."""
        def find(windows):
            for window in windows:
                if title is not None and window["title"] != title:
                    continue
                if class_name is not None and window["class"] != class_name:
                    continue
                if text is not None and not any(text in c["text"] for c in window["controls"] if c["visible"]):
                    continue
                return window
            return None
        return self.wait_for(what, find, seconds)

    @staticmethod
    def control(window, text=None, class_name=None, control_id=None):
        for c in window["controls"]:
            if (c["visible"] and (text is None or c["text"] == text) and (class_name is None or c["class"] == class_name)
                    and (control_id is None or c["id"] == control_id)):
                return c
        raise AssertionError(f"no control {text or class_name or control_id} in {json.dumps(window, indent=1)}")

    def click(self, window, text):
        self.probe("click", str(self.control(window, text, "Button")["hwnd"]))

    def grab(self, control, path):
        """The pixels of a control on the screen: width, height and rows of (r, g, b)."""
        self.probe("grab", str(control["hwnd"]), self.wine.windows_path(path))
        return read_ppm(path)


def read_ppm(path):
    data = read(path)
    magic, size, maximum, pixels = data.split(b"\n", 3)
    width, height = map(int, size.split())
    if (magic, maximum) != (b"P6", b"255"):
        raise rf.FormatError("not a binary PPM file with 8-bit samples")
    return width, height, [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
                           for y in range(height)]


def read_bmp(path):
    """The width, height and rows of (r, g, b) of a 24-bit BMP file."""
    data = read(path)
    (offset,) = rf.unpack("<I", data, 10)
    _, width, height, _, bits = rf.unpack("<IiiHH", data, 14)
    if data[:2] != b"BM" or bits != 24 or height < 0:
        raise rf.FormatError("not a bottom-up 24-bit BMP file")
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * stride
        rows.append([tuple(reversed(data[start + x * 3:start + x * 3 + 3])) for x in range(width)])
    return width, height, rows


class Setup(unittest.TestCase):
    USER_FOLDER = r"C:\Tools\Prime Timer"
    # Where it installs and how the folder is given, as the command line after
    # the program's name: (case, options, the folder or None for the default,
    # whether the folder exists, empty, before).
    FOLDERS = [
        ("default folder", "/S", None, False),
        ("/D= last and unquoted, spaces and all", rf"/S /D={USER_FOLDER}", USER_FOLDER, False),
        ("the option quoted, as a shell or Wine quotes an argument with spaces", rf'/S "/D={USER_FOLDER}"',
         USER_FOLDER, False),
        ("the folder quoted", rf'/S /D="{USER_FOLDER}"', USER_FOLDER, False),
        ("the option in lower case, the folder with a trailing backslash, existing and empty",
         rf"/S /d={USER_FOLDER}\ ", USER_FOLDER, True),
    ]
    # Silent setups that must not go ahead: (case, options, what is on drive C:
    # before (path: contents, or None for an empty folder), what the message says).
    REFUSED = [
        ("a folder holding a file of the user's by the name of one of ours", r"/S /D=C:\UserStuff",
         {"UserStuff/README.txt": "the user's own\r\n"}, "already holds files"),
        ("a folder holding another file of the user's", r'/S "/D=C:\UserStuff"',
         {"UserStuff/notes.txt": "the user's\r\n"}, "already holds files"),
        ("a folder holding only an empty folder", r"/S /D=C:\UserStuff", {"UserStuff/empty": None},
         "already holds files"),
        ("a file where the folder would be", r"/S /D=C:\UserStuff", {"UserStuff": "a file\r\n"}, "is a file"),
        ("a quoted option without its closing quote", r'/S "/D=C:\Users Stuff\X', {}, "closing quote"),
        ("a quoted folder without its closing quote", r'/S /D="C:\Users Stuff\X', {}, "closing quote"),
        ("a quoted folder with an option after it", r'/S /D="C:\Users Stuff\X" /NCRC', {}, "not the last"),
        ("a folder that is not a full path", r"/S /D=Users Stuff\X", {}, "not a full path"),
    ]

    @classmethod
    def setUpClass(cls):
        cls.xvfb = XServer()
        cls.addClassCleanup(cls.xvfb.stop)
        cls.wine = Wine(os.path.join(WORK_DIR, "wineprefix"), cls.xvfb.display, ARCH)
        cls.wine.stop()  # a server that an interrupted run left, before its prefix goes
        cls.screen = Screen(cls.wine)
        # strip stamps a Windows executable with the time it runs, unless
        # SOURCE_DATE_EPOCH gives one: with the same, both strip the same bytes.
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(int(time.time())))
        cls.made = make_package("NSIS", ".exe", env)
        cls.setup = os.path.join(WORK_DIR, f"Morvane-{VERSION}-{ARCH}-setup.exe")
        # What it must install: the files of the install rules, stripped as CPack strips them.
        cls.expected = os.path.join(WORK_DIR, "expected")
        subprocess.run([shutil.which("cmake"), "--install", BUILD_DIR, "--prefix", cls.expected, "--strip"],
                       check=True, stdout=subprocess.DEVNULL, env=env)
        cls.addClassCleanup(cls.wine.stop)
        cls.wine.start()
        cls.setup_command = '"' + cls.wine.windows_path(cls.setup) + '"'
        cls.local_app_data = cls.wine.getenv("LOCALAPPDATA")
        cls.default_folder = ntpath.join(cls.local_app_data, "Programs", "Morvane")
        # The shortcut in the user's Start menu, and where it must not be: in everyone's.
        programs = r"Microsoft\Windows\Start Menu\Programs\Morvane.lnk"
        cls.shortcut, cls.common_shortcut = (cls.wine.unix_path(ntpath.join(cls.wine.getenv(folder), programs))
                                             for folder in ("APPDATA", "ProgramData"))

    def setUp(self):
        self.assertEqual([self.setup], self.made)
        self.assertIsNotNone(SETUP_PROBE, "the test needs setup_probe.exe")

    def tearDown(self):
        """So that one test's failure leaves nothing for the next."""
        for process in self.wine.started:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.wine.started.clear()
        for folder in (self.default_folder, self.USER_FOLDER, r"C:\Tools", r"C:\UserStuff", r"C:\Users Stuff",
                       r"C:\UserTarget", r"C:\Uninstall-copy.exe"):
            path = self.wine.unix_path(folder)
            if os.path.islink(path) or os.path.isfile(path):
                os.remove(path)
            elif os.path.isdir(path):
                shutil.rmtree(path)
        for shortcut in (self.shortcut, self.common_shortcut):
            if os.path.exists(shortcut):
                os.remove(shortcut)
        for root in ("HKCU", "HKLM"):
            self.wine.run("reg", "delete", rf"{root}\{UNINSTALL}\Morvane", "/f", check=False)

    def test_asks_for_no_elevation(self):
        manifests = [r.data for r in rf.read_pe_resources(read(self.setup)) if r.type == rf.RT_MANIFEST]
        self.assertEqual(1, len(manifests))
        levels = [e.get("level") for e in ET.fromstring(manifests[0]).iter()
                  if e.tag.endswith("}requestedExecutionLevel")]
        self.assertEqual(["asInvoker"], levels)

    def test_silent_install_and_uninstall_for_the_current_user(self):
        for case, options, folder, exists in self.FOLDERS:
            with self.subTest(case=case):
                try:
                    self.install_and_uninstall(options, folder or self.default_folder, exists)
                finally:
                    self.tearDown()

    def registered(self, root):
        return "morvane" in self.wine.registry_key(rf"{root}\{UNINSTALL}")[1]

    def install_and_uninstall(self, options, install_dir, exists):
        folder = self.wine.unix_path(install_dir)
        if exists:
            os.makedirs(folder)
        status, errors = self.wine.command_line(f"{self.setup_command} {options}")
        self.assertEqual(0, status, errors)
        exe = ntpath.join(install_dir, "Morvane.exe")
        uninstaller = ntpath.join(install_dir, "Uninstall.exe")

        with self.subTest("files"):
            self.assert_installed(install_dir)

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
            # The uninstaller runs in place (_?=) and so ends when the uninstallation has.
            self.assertEqual({
                "DisplayName": "Morvane",
                "DisplayVersion": VERSION,
                "DisplayIcon": exe + ",0",
                "InstallLocation": install_dir,
                "UninstallString": f'"{uninstaller}" _?={install_dir}',
                "QuietUninstallString": f'"{uninstaller}" /S _?={install_dir}',
                "NoModify": "0x1",
                "NoRepair": "0x1",
            }, values)
            installed = [os.path.join(folder, name) for name in listing(folder)]
            self.assertAlmostEqual(sum(map(os.path.getsize, installed)) / 1024, kib, delta=len(installed))

        # A file of the user's in the installation's folder stays, and so the folder.
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("the user's\n")
        # As a deployment tool runs it: the registered command, which ends with the
        # uninstallation's status, when only its own file and the record are
        # left; they and the folder go just after. It names the file it kept.
        status, errors = self.wine.command_line(registration["QuietUninstallString"])
        self.assertEqual(0, status, errors)
        self.assertLessEqual(set(listing(folder)), {"notes.txt", "Uninstall.exe", RECORD})
        self.assertIn(ntpath.join(install_dir, "notes.txt"), errors)
        self.assertEqual((False, False), (os.path.exists(self.shortcut), self.registered("HKCU")))
        self.wait_until_only(folder, ["notes.txt"])

    def assert_installed(self, install_dir):
        """The folder holds what the setup installs, and nothing else."""
        folder = self.wine.unix_path(install_dir)
        expected = listing(self.expected)
        self.assertEqual(sorted(expected + ["Uninstall.exe", RECORD]), listing(folder))
        for name in expected:
            self.assertEqual(read(os.path.join(self.expected, name)), read(os.path.join(folder, name)), name)

    def wait_until_only(self, folder, names):
        """Until the folder holds just these (None: until it is gone)."""
        def left():
            return listing(folder) if os.path.isdir(folder) else None
        deadline = time.monotonic() + 30
        while left() != names and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(names, left())

    def drive_state(self):
        """What a setup must leave as it was: the files and folders on drive C:
        outside Windows' own and the temporary folders, with their contents; the
        shortcut; the registration."""
        drive = self.wine.drive_c()
        files = {}
        for top, folders, names in os.walk(drive):
            relative = os.path.relpath(top, drive)
            folders[:] = [f for f in folders if f != "Temp" and not (relative == "." and f in ("windows", "ProgramData"))]
            for name in folders:
                files[os.path.join(relative, name)] = None
            for name in names:
                if name != "morvane-test.bat":
                    files[os.path.join(relative, name)] = read(os.path.join(top, name))
        return {"files": files, "shortcut": os.path.exists(self.shortcut), "registered": self.registered("HKCU")}

    def test_silent_setup_that_cannot_go_ahead_changes_nothing_and_says_why(self):
        for case, options, before, message in self.REFUSED:
            with self.subTest(case=case):
                try:
                    drive = self.wine.drive_c()
                    for path, contents in before.items():
                        path = os.path.join(drive, path)
                        if contents is None:
                            os.makedirs(path)
                        else:
                            os.makedirs(os.path.dirname(path), exist_ok=True)
                            with open(path, "w", newline="") as f:
                                f.write(contents)
                    state = self.drive_state()
                    status, errors = self.wine.command_line(f"{self.setup_command} {options}")
                    self.assertEqual(2, status, errors)
                    self.assertIn(message, errors)
                    self.assertEqual(state, self.drive_state())
                finally:
                    self.tearDown()

    def start_morvane(self, folder):
        """The installed Morvane.exe, running from folder: its process and window."""
        process = self.wine.spawn(ntpath.join(folder, "Morvane.exe"))
        return process, self.screen.wait_for_window("Morvane window", title="Morvane", class_name="TfrmMain")

    def close_morvane(self, morvane):
        process, window = morvane
        self.screen.probe("close", str(window["hwnd"]))
        self.assertEqual(0, process.wait(timeout=60))

    def test_silent_setup_and_uninstaller_change_nothing_while_morvane_runs(self):
        status, errors = self.wine.command_line(f"{self.setup_command} /S")
        self.assertEqual(0, status, errors)
        registration, _ = self.wine.registry_key(rf"HKCU\{UNINSTALL}\Morvane")
        uninstaller = ntpath.join(self.default_folder, "Uninstall.exe")
        morvane = self.start_morvane(self.default_folder)
        state = self.drive_state()
        for case, command in (("setup", f"{self.setup_command} /S"),
                              ("registered uninstall command", registration["QuietUninstallString"])):
            with self.subTest(case):
                status, errors = self.wine.command_line(command)
                self.assertEqual(2, status, errors)
                self.assertIn("Morvane is running from", errors)
                self.assertEqual(state, self.drive_state())
        with self.subTest("uninstaller started the usual way"):
            # It starts a copy of itself and ends at once, with status 0: the copy
            # must change nothing either.
            status, errors = self.wine.command_line(f'"{uninstaller}" /S')
            self.assertEqual(0, status, errors)
            self.screen.wait_for("end of the uninstaller's copy",
                                 lambda _: not any(re.fullmatch(r"[a-z]u_\.exe", p) for p in self.screen.processes()))
            self.assertEqual(state, self.drive_state())

        # Once it has ended, the uninstallation goes ahead.
        self.close_morvane(morvane)
        status, errors = self.wine.command_line(registration["QuietUninstallString"])
        self.assertEqual(0, status, errors)
        self.wait_until_only(self.wine.unix_path(self.default_folder), None)
        self.assertEqual((False, False), (os.path.exists(self.shortcut), self.registered("HKCU")))

    def test_through_its_windows(self):
        """As a user meets it: the captions, the finish pages' picture, and what
        the setup and the uninstaller ask before they go ahead."""
        picture = read_bmp(os.path.join(BUILD_DIR, "finish-page.bmp"))
        user_folder = self.wine.unix_path(r"C:\UserStuff")
        os.makedirs(user_folder)
        with open(os.path.join(user_folder, "README.txt"), "w") as f:
            f.write("the user's own\n")

        def page(title, text):
            return self.screen.wait_for_window(f'page "{text}" of "{title}"', title=title, class_name="#32770",
                                               text=text)

        def finish_page(title, text):
            window = page(title, text)
            with self.subTest(f"{title}: finish page's picture"):
                width, height, shown = self.screen.grab(self.screen.control(window, control_id=1200, class_name="Static"),
                                                        os.path.join(WORK_DIR, "shown.ppm"))
                self.assertEqual((picture[0], picture[1]), (width, height))
                self.assertTrue(shown == picture[2], "the picture shown is not Morvane's own")
            return window

        # Into a folder of the user's: a warning, and the folder page again.
        setup = self.wine.spawn(self.setup, r"/D=C:\UserStuff")
        folder_page = page("Morvane Setup", "Choose the folder in which to install Morvane.")
        self.screen.click(folder_page, "&Install")
        warning = page("Morvane Setup", r"C:\UserStuff already holds files")
        self.screen.click(warning, "OK")
        folder_page = page("Morvane Setup", "Choose the folder in which to install Morvane.")
        self.assertEqual(b"the user's own\n", read(os.path.join(user_folder, "README.txt")))
        self.assertEqual(["README.txt"], listing(user_folder))
        self.assertFalse(self.registered("HKCU"))

        # Another folder, while Morvane runs from it: asked to close it first.
        status, errors = self.wine.command_line(f"{self.setup_command} /S")
        self.assertEqual(0, status, errors)
        morvane = self.start_morvane(self.default_folder)
        self.screen.probe("settext", str(self.screen.control(folder_page, class_name="Edit")["hwnd"]),
                          self.default_folder)
        self.screen.click(folder_page, "&Install")
        asked = page("Morvane Setup", "Close it, then click Retry.")
        self.close_morvane(morvane)
        self.screen.click(asked, "&Retry")
        finish = finish_page("Morvane Setup", "Morvane has been installed on your computer.")
        self.screen.probe("uncheck", str(self.screen.control(finish, "&Run Morvane", "Button")["hwnd"]))
        self.screen.click(finish, "&Finish")
        self.assertEqual(0, setup.wait(timeout=60))

        # The uninstaller as the list of installed programs starts it, while
        # Morvane runs: asked to close it first.
        registration, _ = self.wine.registry_key(rf"HKCU\{UNINSTALL}\Morvane")
        morvane = self.start_morvane(self.default_folder)
        with open(os.path.join(self.wine.drive_c(), "morvane-uninstall.bat"), "w", newline="\r\n") as f:
            f.write(f"@{registration['UninstallString']}\n")
        uninstall = self.wine.spawn("cmd", "/c", r"C:\morvane-uninstall.bat")
        asked = page("Morvane Uninstall", "Close it, then click Retry.")
        self.close_morvane(morvane)
        self.screen.click(asked, "&Retry")
        confirm = page("Morvane Uninstall", "Uninstall Morvane")
        self.screen.click(confirm, "&Uninstall")
        finish = finish_page("Morvane Uninstall", "Morvane has been uninstalled from your computer.")
        self.assertTrue(any("Click Finish to close the uninstaller." in c["text"] for c in finish["controls"]),
                        json.dumps(finish, indent=1))
        self.screen.click(finish, "&Finish")
        self.assertEqual(0, uninstall.wait(timeout=60))
        self.wait_until_only(self.wine.unix_path(self.default_folder), None)
        self.assertEqual((False, False), (os.path.exists(self.shortcut), self.registered("HKCU")))
        self.assertEqual(["README.txt"], listing(user_folder))


    # A setup and an uninstaller on a machine that does not hold what they
    # were told, or that keeps them from finishing.
    def silent(self, options=""):
        """The setup, silently, with these options: its status and standard error."""
        return self.wine.command_line(f"{self.setup_command} /S {options}".rstrip())

    def install(self, options=""):
        status, errors = self.silent(options)
        self.assertEqual(0, status, errors)

    def uninstall(self):
        """The registered quiet uninstall command: its status and standard error."""
        registration, _ = self.wine.registry_key(rf"HKCU\{UNINSTALL}\Morvane")
        return self.wine.command_line(registration["QuietUninstallString"])

    def registered_folder(self):
        return self.wine.registry_key(rf"HKCU\{UNINSTALL}\Morvane")[0].get("InstallLocation")

    def put(self, folder, files):
        """Files of the user's, by name and contents, into folder (made as needed)."""
        path = self.wine.unix_path(folder)
        os.makedirs(path, exist_ok=True)
        for name, contents in files.items():
            with open(os.path.join(path, name), "w", newline="") as f:
                f.write(contents)

    def files(self, folder):
        return folder_files(self.wine.unix_path(folder))

    USER_FILES = {"README.txt": "the user's own\r\n", "letter.txt": "Dear ...\r\n"}

    def test_a_registration_that_points_at_a_folder_of_the_users(self):
        self.install()
        self.put(r"C:\UserStuff", self.USER_FILES)
        self.wine.run("reg", "add", rf"HKCU\{UNINSTALL}\Morvane", "/v", "InstallLocation", "/d", r"C:\UserStuff", "/f")
        user = self.files(r"C:\UserStuff")
        with self.subTest("the setup installs into its own folder again"):
            self.install()
            self.assertEqual(user, self.files(r"C:\UserStuff"))
            self.assert_installed(self.default_folder)
            self.assertEqual(self.default_folder, self.registered_folder())
        with self.subTest("and offers that folder"):
            self.wine.run("reg", "add", rf"HKCU\{UNINSTALL}\Morvane", "/v", "InstallLocation", "/d", r"C:\UserStuff",
                          "/f")
            self.wine.spawn(self.setup)
            page = self.screen.wait_for_window("folder page", title="Morvane Setup", class_name="#32770",
                                               text="Choose the folder in which to install Morvane.")
            self.assertEqual(self.default_folder, self.screen.control(page, class_name="Edit")["text"])
        with self.subTest("the uninstaller, pointed at the folder, removes nothing"):
            status, errors = self.wine.command_line(
                f'"{ntpath.join(self.default_folder, "Uninstall.exe")}" /S _?=C:\\UserStuff')
            self.assertEqual(2, status, errors)
            self.assertIn("not a folder Morvane is installed in", errors)
            self.assertEqual(user, self.files(r"C:\UserStuff"))

    def test_a_copy_of_the_uninstaller_deletes_no_file_of_the_users(self):
        self.install()
        shutil.copy(self.wine.unix_path(ntpath.join(self.default_folder, "Uninstall.exe")),
                    os.path.join(self.wine.drive_c(), "Uninstall-copy.exe"))
        status, errors = self.uninstall()
        self.assertEqual(0, status, errors)
        self.wait_until_only(self.wine.unix_path(self.default_folder), None)
        self.put(self.default_folder, {"README.txt": "the user's own\r\n", "other.txt": "more\r\n"})
        user = self.files(self.default_folder)
        status, errors = self.wine.command_line(rf'"C:\Uninstall-copy.exe" /S _?={self.default_folder}')
        self.assertEqual(2, status, errors)
        self.assertIn("not a folder Morvane is installed in", errors)
        self.assertEqual(user, self.files(self.default_folder))

    def test_an_installed_file_the_user_changed_is_neither_replaced_nor_deleted(self):
        self.install()
        readme = ntpath.join(self.default_folder, "README.txt")
        self.put(self.default_folder, {"README.txt": "the user's own notes\r\n"})
        state = self.drive_state()
        with self.subTest("setup"):
            status, errors = self.silent()
            self.assertEqual(2, status, errors)
            self.assertIn(f"{readme} is not the file Morvane installed there", errors)
            self.assertEqual(state, self.drive_state())
        with self.subTest("uninstaller"):
            status, errors = self.uninstall()
            self.assertEqual(0, status, errors)
            self.assertIn(f"kept {readme}", errors)
            self.wait_until_only(self.wine.unix_path(self.default_folder), ["README.txt"])
            self.assertEqual(b"the user's own notes\r\n", read(self.wine.unix_path(readme)))
            self.assertEqual((False, False), (os.path.exists(self.shortcut), self.registered("HKCU")))

    def test_folders_compare_in_their_full_form(self):
        # (how /D= names the folder, how the registration must name it)
        for option in (r"/D=C:\Tools\a\..\Prime Timer", r"/D=C:\Tools\.\Prime Timer\\", r"/D=c:\TOOLS\prime timer",
                       rf'"/D={self.USER_FOLDER}"'):
            with self.subTest(option):
                self.install(option)
                self.assertTrue(same_path(self.USER_FOLDER, self.registered_folder()), self.registered_folder())
                self.assertNotIn("..", self.registered_folder())
                self.assert_installed(self.USER_FOLDER)
        status, errors = self.uninstall()
        self.assertEqual(0, status, errors)
        self.wait_until_only(self.wine.unix_path(self.USER_FOLDER), None)

    def test_a_folder_that_is_a_link_is_never_followed_out(self):
        target = self.wine.unix_path(r"C:\UserTarget")
        os.makedirs(target)
        os.makedirs(self.wine.unix_path(r"C:\Tools"))
        link = self.wine.unix_path(self.USER_FOLDER)
        os.symlink(target, link)
        self.install(f"/D={self.USER_FOLDER}")
        self.assert_installed(self.USER_FOLDER)
        status, errors = self.uninstall()
        self.assertEqual(0, status, errors)
        self.wait_until_only(target, [])
        self.assertEqual((True, target), (os.path.islink(link), os.readlink(link)))
        self.assertEqual({}, folder_files(target))
        with self.subTest("the next setup"):
            self.install(f"/D={self.USER_FOLDER}")
            self.assert_installed(self.USER_FOLDER)

    def test_files_that_cannot_be_written_or_deleted_are_named_and_nothing_is_reported_done(self):
        # (the installed file made read-only, whether the uninstaller can remove
        # the others before it)
        for name, others_go in (("Morvane.exe", False), ("README.txt", True)):
            with self.subTest(name):
                try:
                    self.install()
                    path = self.wine.unix_path(ntpath.join(self.default_folder, name))
                    os.chmod(path, 0o444)
                    state = self.drive_state()
                    status, errors = self.silent()
                    self.assertEqual(2, status, errors)
                    self.assertIn(f"cannot write {ntpath.join(self.default_folder, name)}", errors)
                    self.assertEqual(state, self.drive_state())
                    # Through its windows: the reason, and the folder page again, usable.
                    setup = self.wine.spawn(self.setup)
                    folder_page = self.screen.wait_for_window(
                        "folder page", title="Morvane Setup", class_name="#32770",
                        text="Choose the folder in which to install Morvane.")
                    self.screen.click(folder_page, "&Install")
                    warning = self.screen.wait_for_window(
                        "warning", title="Morvane Setup", class_name="#32770",
                        text=f"cannot write {ntpath.join(self.default_folder, name)}")
                    self.screen.click(warning, "OK")
                    folder_page = self.screen.wait_for_window(
                        "folder page again", title="Morvane Setup", class_name="#32770",
                        text="Choose the folder in which to install Morvane.")
                    self.assertTrue(all(c["enabled"] for c in folder_page["controls"] if c["class"] == "Button"
                                        and c["visible"]), json.dumps(folder_page, indent=1))
                    setup.kill()
                    setup.wait()
                    self.assertEqual(state, self.drive_state())

                    status, errors = self.uninstall()
                    self.assertEqual(2, status, errors)
                    self.assertIn(f"cannot delete {ntpath.join(self.default_folder, name)}", errors)
                    # Still listed, with its shortcut: it can be uninstalled again.
                    self.assertEqual((True, True), (os.path.exists(self.shortcut), self.registered("HKCU")))
                    left = listing(self.wine.unix_path(self.default_folder))
                    if others_go:
                        self.assertEqual(sorted([name, "Uninstall.exe", RECORD]), left)
                    else:
                        self.assertEqual(state, self.drive_state())

                    os.chmod(path, 0o644)
                    status, errors = self.uninstall()
                    self.assertEqual(0, status, errors)
                    self.wait_until_only(self.wine.unix_path(self.default_folder), None)
                    self.assertEqual((False, False), (os.path.exists(self.shortcut), self.registered("HKCU")))
                finally:
                    self.tearDown()

    def test_one_installation_at_a_time(self):
        self.install()
        state = self.drive_state()
        status, errors = self.silent(f"/D={self.USER_FOLDER}")
        self.assertEqual(2, status, errors)
        self.assertIn(f"Morvane is already installed in {self.default_folder}", errors)
        self.assertEqual(state, self.drive_state())

    def test_a_setup_stopped_anywhere_is_completed_by_the_next(self):
        """Killed at each step it takes, in turn, the setup leaves what the next
        one completes, and what the uninstaller then takes away entirely."""
        folder = self.wine.unix_path(self.default_folder)

        def has(*names):
            def holds(state):
                for name in names:
                    if state is None or name not in state:
                        return False
                    state = state[name] if isinstance(state[name], dict) else {}
                return True
            return holds

        def record_names(name):
            def holds(state):
                try:
                    return f" {name}\r\n" in open(os.path.join(folder, RECORD)).read()
                except OSError:
                    return False
            return holds

        points = [
            ("at its start", lambda state: True),
            ("the folder made", lambda state: state is not None),
            ("the record begun", has(RECORD)),
            ("the staging folder made", has(STAGING)),
            ("the executable staged", has(STAGING, "Morvane.exe")),
            ("the read-me staged", has(STAGING, "README.txt")),
            ("the uninstaller staged", has(STAGING, "Uninstall.exe")),
            ("the executable recorded", record_names("Morvane.exe")),
            ("the executable in place", has("Morvane.exe")),
            ("the read-me in place", has("README.txt")),
            ("the uninstaller in place", has("Uninstall.exe")),
            ("the staging folder gone", lambda state: has("Uninstall.exe")(state) and STAGING not in state),
            ("the shortcut made", lambda state: os.path.exists(self.shortcut)),
        ]

        def snapshot():
            def read_folder(path):
                try:
                    return {name: (read_folder(os.path.join(path, name)) if os.path.isdir(os.path.join(path, name))
                                   else os.path.getsize(os.path.join(path, name))) for name in os.listdir(path)}
                except OSError:
                    return None
            return read_folder(folder)

        seen = []
        for point, reached in points:
            with self.subTest(f"stopped at {point}"):
                try:
                    setup = subprocess.Popen(["wine", self.setup, "/S"], env=self.wine.env, stdin=subprocess.DEVNULL,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                             start_new_session=True)
                    while setup.poll() is None and not reached(snapshot()):
                        time.sleep(0.0005)
                    ended = setup.poll() is not None
                    if not ended:
                        os.killpg(setup.pid, signal.SIGKILL)
                    setup.wait()
                    left = snapshot()
                    seen.append(f"{point}: {'ended first' if ended else 'killed'}, left {left}")
                    status, errors = self.silent()
                    self.assertEqual(0, status, f"{seen[-1]}\n{errors}")
                    self.assert_installed(self.default_folder)
                    self.assertEqual(self.default_folder, self.registered_folder())
                    status, errors = self.uninstall()
                    self.assertEqual(0, status, f"{seen[-1]}\n{errors}")
                    self.wait_until_only(folder, None)
                    self.assertEqual((False, False), (os.path.exists(self.shortcut), self.registered("HKCU")))
                finally:
                    self.tearDown()
        print("\n".join(["where the setups were stopped:"] + seen), file=sys.stderr)



if __name__ == "__main__":
    main(Setup, arguments=5)
