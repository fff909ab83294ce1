#!/usr/bin/python3
"""The Windows Installer package's dialogs (packaging/msi_ui.py): its UI
tables held to the dialog rules of Windows Installer's validation (the ICEs)
that the tables show, and what its full UI (a double click: msiexec /i or /x
without /q) shows under Wine's msiexec, in a prefix and on an X server of each
case's own, driven from the keyboard as a user would.

    msi_ui_test.py BUILD_DIR WORK_DIR SOURCE_DIR PROJECT_VERSION MSI_UI_PROBE [TEST...]

TEST: Tables, Install, Refusal, Quiet (the cases), or one test of them.
MSI_UI_PROBE (msi_ui_probe.exe) lists the windows and their controls and types
keys. Wine's engine shows error messages in a message box of its own, not in
the package's Error dialog, and shows no Error or FilesInUse dialog: those are
held to the rules through the tables only."""

import hashlib
import json
import ntpath
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# The helper modules are imported from the source tree: no __pycache__ there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# packages first: it puts tests/support, where harness is, on the path.
from packages import ARCH, BUILD_DIR, SOURCE_DIR, VERSION, WORK_DIR, make_package, read  # noqa: E402
from harness import Wine, XServer  # noqa: E402

sys.path.insert(0, os.path.join(SOURCE_DIR, "packaging"))
import msi_ui  # noqa: E402

PROBE = sys.argv[5]
DIALOG_CLASS = "MsiDialogCloseClass"  # Windows Installer's dialogs, Wine's too
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
ERROR_INSTALL_USEREXIT = 1602


def package_path():
    return os.path.join(WORK_DIR, f"Morvane-{VERSION}-{ARCH}.msi")


def sql(msi, *queries):
    subprocess.run(["msibuild", msi, *[arg for query in queries for arg in ("-q", query)]], check=True,
                   capture_output=True)


def load(msi):
    """The tables the dialog rules read: {table: [row as {column: value}]};
    a table the package lacks is missing."""
    present = msi_ui.tables_of(msi)
    found = {}
    for name in ("Dialog", "Control", "ControlEvent", "ControlCondition", "EventMapping", "TextStyle", "Property",
                 "InstallUISequence", "AdminUISequence", "InstallExecuteSequence", "AdminExecuteSequence",
                 "AdvtExecuteSequence", "CustomAction", "RadioButton", "ListBox", "CheckBox"):
        if name in present:
            header, rows = msi_ui.read_table(msi, name)
            columns = header[0].split("\t")
            found[name] = [dict(zip(columns, row + [""] * (len(columns) - len(row)))) for row in rows]
    if "Binary" in present:
        # msiinfo writes the streams into its working folder: one of their own.
        with tempfile.TemporaryDirectory() as streams:
            found["Binary"] = [{"Name": line.split("\t")[0]}
                               for line in subprocess.run(["msiinfo", "export", os.path.abspath(msi), "Binary"],
                                                          check=True, capture_output=True, text=True,
                                                          cwd=streams).stdout.splitlines()[3:]]
    return found


# Standard actions that a UI sequence may hold.
UI_STANDARD_ACTIONS = {"AppSearch", "CCPSearch", "CostFinalize", "CostInitialize", "DisableRollback",
                       "ExecuteAction", "FileCost", "FindRelatedProducts", "IsolateComponents", "LaunchConditions",
                       "MigrateFeatureStates", "ResolveSource", "RMCCPSearch", "ValidateProductID"}
CONDITION_WORDS = {"AND", "OR", "NOT", "XOR", "EQV", "IMP"}
ERROR_BUTTONS = {"A": "ErrorAbort", "C": "ErrorCancel", "I": "ErrorIgnore", "N": "ErrorNo", "O": "ErrorOk",
                 "R": "ErrorRetry", "Y": "ErrorYes"}
BITMAP, ICON, INDIRECT = 0x40000, 0x80000, 8


def style_of(text):
    """The text style a control's text starts with ({\\Style} or {&Style}), or None."""
    match = re.match(r"\{[\\&]([^}]*)\}", text)
    return match[1] if match else None


def dialog_findings(tables):
    """What the package breaks of the dialog rules, each finding led by its
    rule's name."""
    found = []
    dialogs = {row["Dialog"]: row for row in tables.get("Dialog", [])}
    controls = {}
    for row in tables.get("Control", []):
        controls.setdefault(row["Dialog_"], {})[row["Control"]] = row
    events = tables.get("ControlEvent", [])
    properties = {row["Property"]: row["Value"] for row in tables.get("Property", [])}
    actions = {row["Action"] for row in tables.get("CustomAction", [])}

    # ICE03, the foreign keys of the UI tables: each row names a dialog and a control that exist.
    for table in ("ControlEvent", "ControlCondition", "EventMapping"):
        for row in tables.get(table, []):
            if row["Control_"] not in controls.get(row["Dialog_"], {}):
                found.append(f"ICE03: {table} names {row['Dialog_']}.{row['Control_']}, no such control")
    for name, row in dialogs.items():
        for column in ("Control_Default", "Control_Cancel"):
            if row[column] and row[column] not in controls.get(name, {}):
                found.append(f"ICE03: {column} of dialog {name} names {row[column]}, no such control")

    # ICE13: dialogs in the UI sequences only.
    for table in ("InstallExecuteSequence", "AdminExecuteSequence", "AdvtExecuteSequence"):
        for row in tables.get(table, []):
            if row["Action"] in dialogs:
                found.append(f"ICE13: dialog {row['Action']} is in {table}")

    # ICE17: a push button has an event; a bitmap or an icon is in the Binary table; a radio button group's
    # property is in the RadioButton table.
    binaries = {row["Name"] for row in tables.get("Binary", [])}
    radio = {row["Property"] for row in tables.get("RadioButton", [])}
    for dialog, named in controls.items():
        for name, row in named.items():
            attributes = int(row["Attributes"] or 0)
            if row["Type"] == "PushButton" and not any(
                    e["Dialog_"] == dialog and e["Control_"] == name for e in events):
                found.append(f"ICE17: push button {dialog}.{name} has no event in ControlEvent")
            if row["Type"] in ("Bitmap", "Icon") or (row["Type"] == "PushButton" and attributes & (BITMAP | ICON)):
                image = re.sub(r"^\{[\\&][^}]*\}", "", row["Text"])
                if image not in binaries:
                    found.append(f"ICE17: {row['Type']} {dialog}.{name} shows {image!r}, not in the Binary table")
            if row["Type"] == "RadioButtonGroup" and not attributes & INDIRECT and row["Property"] not in radio:
                found.append(f"ICE17: radio button group {dialog}.{name}: {row['Property']} is not in RadioButton")

    # ICE20: the standard dialogs.
    if dialogs and "LIMITUI" not in properties:
        def has_end(dialog, argument):
            return any(e["Dialog_"] == dialog and e["Event"] == "EndDialog" and e["Argument"] == argument and
                       controls.get(dialog, {}).get(e["Control_"], {}).get("Type") == "PushButton" for e in events)

        if "FilesInUse" not in dialogs:
            found.append("ICE20: no FilesInUse dialog")
        else:
            if "ListBox" not in tables:
                found.append("ICE20: FilesInUse needs a ListBox table")
            if not any(c["Type"] == "ListBox" and c["Property"] == "FileInUseProcess"
                       for c in controls.get("FilesInUse", {}).values()):
                found.append("ICE20: FilesInUse has no ListBox of FileInUseProcess")
            for argument in ("Ignore", "Exit", "Retry"):
                if not has_end("FilesInUse", argument):
                    found.append(f"ICE20: FilesInUse has no push button that ends it with {argument}")
        error = properties.get("ErrorDialog")
        if error not in dialogs:
            found.append(f"ICE20: ErrorDialog names {error!r}, no dialog")
        else:
            named = controls.get(error, {})
            if not int(dialogs[error]["Attributes"] or 0) & msi_ui.DIALOG_ERROR:
                found.append(f"ICE20: {error} lacks the Error dialog style bit")
            if named.get("ErrorText", {}).get("Type") != "Text":
                found.append(f"ICE20: {error} has no Text control ErrorText")
            if dialogs[error]["Control_First"] != "ErrorText":
                found.append(f"ICE20: the Control_First of {error} is not ErrorText")
            for button, argument in ERROR_BUTTONS.items():
                if button not in named or not any(e["Dialog_"] == error and e["Control_"] == button and
                                                  e["Event"] == "EndDialog" and e["Argument"] == argument
                                                  for e in events) or named[button]["Type"] != "PushButton":
                    found.append(f"ICE20: {error} has no push button {button} that ends it with {argument}")
            places = {(c["Width"], c["Height"], c["Y"]) for b, c in named.items() if b in ERROR_BUTTONS}
            if len(places) > 1:
                found.append(f"ICE20: the buttons of {error} differ in width, height or Y: {sorted(places)}")
            if "ErrorIcon" in named and named["ErrorIcon"]["Type"] != "Icon":
                found.append(f"ICE20: ErrorIcon of {error} is no Icon")
        for table in ("InstallUISequence", "AdminUISequence"):
            for number, what in ((-1, "Exit"), (-2, "UserExit"), (-3, "FatalError")):
                rows = [row for row in tables.get(table, []) if row["Sequence"] == str(number)]
                if not any(row["Action"] in dialogs or row["Action"] in actions for row in rows):
                    found.append(f"ICE20: no {what} dialog (sequence {number}) in {table}")

    # ICE23: each dialog's tab order is one closed loop from Control_First through every control that has a
    # Control_Next.
    for name, row in dialogs.items():
        named = controls.get(name, {})
        first = row["Control_First"]
        if not first:
            found.append(f"ICE23: {name} has no Control_First")
            continue
        if first not in named:
            found.append(f"ICE23: Control_First of dialog {name} refers to nonexistent control {first}")
            continue
        for control, c in named.items():
            if c["Control_Next"] and c["Control_Next"] not in named:
                found.append(f"ICE23: Control_Next of control {name}.{control} links to unknown control")
        seen, at = [], first
        while at in named and at not in seen:
            seen.append(at)
            at = named[at]["Control_Next"]
            if not at:
                found.append(f"ICE23: {name} has dead-end tab order at control {seen[-1]}")
                break
        else:
            if at != first:
                found.append(f"ICE23: {name} has malformed tab order at control {seen[-1]}")
        left = sorted(c for c, r in named.items() if r["Control_Next"] and c not in seen)
        if left:
            found.append(f"ICE23: {name} has malformed tab order: {left} not in the loop")

    # ICE31: text styles that exist.
    styles = {row["TextStyle"] for row in tables.get("TextStyle", [])}
    if dialogs and properties.get("DefaultUIFont") not in styles:
        found.append(f"ICE31: DefaultUIFont {properties.get('DefaultUIFont')!r} is not in the TextStyle table")
    for dialog, named in controls.items():
        for name, row in named.items():
            style = style_of(row["Text"])
            if style is not None and style not in styles:
                found.append(f"ICE31: {dialog}.{name} uses the text style {style!r}, not in the TextStyle table")

    # ICE34: each radio button group's property has a default.
    for dialog, named in controls.items():
        for name, row in named.items():
            if row["Type"] == "RadioButtonGroup" and not int(row["Attributes"] or 0) & INDIRECT and \
                    row["Property"] not in properties:
                found.append(f"ICE34: radio button group {dialog}.{name}: {row['Property']} has no default")

    # ICE44: the dialog events name dialogs.
    for e in events:
        if e["Event"] in ("NewDialog", "SpawnDialog", "SpawnWaitDialog") and e["Argument"] not in dialogs:
            found.append(f"ICE44: {e['Event']} of {e['Dialog_']}.{e['Control_']} names {e['Argument']}, no dialog")

    # ICE46: a property in a condition or a text is named as the Property table spells it.
    by_case = {name.lower(): name for name in properties}
    used = []
    for row in events:
        used += [(f"the condition of {row['Dialog_']}.{row['Control_']}", row["Condition"], True),
                 (f"the argument of {row['Dialog_']}.{row['Control_']}", row["Argument"], False)]
    for row in tables.get("ControlCondition", []):
        used.append((f"a condition of {row['Dialog_']}.{row['Control_']}", row["Condition"], True))
    for table in ("InstallUISequence", "AdminUISequence"):
        for row in tables.get(table, []):
            used.append((f"the condition of {row['Action']} in {table}", row["Condition"], True))
    for dialog, named in controls.items():
        for name, row in named.items():
            used += [(f"the text of {dialog}.{name}", row["Text"], False),
                     (f"the property of {dialog}.{name}", f"[{row['Property']}]" if row["Property"] else "", False)]
    for name, row in dialogs.items():
        used.append((f"the title of {name}", row["Title"], False))
    for where, text, condition in used:
        if condition:
            names = re.findall(r"(?<![\w$&!?%.])([A-Za-z_][\w.]*)", re.sub(r'"[^"]*"', "", text))
            names = [n for n in names if n.upper() not in CONDITION_WORDS]
        else:
            names = re.findall(r"\[([A-Za-z_][\w.]*)\]", text)
        for property_name in names:
            if property_name not in properties and property_name.lower() in by_case:
                found.append(f"ICE46: {where} names {property_name}, defined as {by_case[property_name.lower()]}")

    # ICE27, in part: each action of a UI sequence is a standard action, a custom action or a dialog.
    for table in ("InstallUISequence", "AdminUISequence"):
        for row in tables.get(table, []):
            if row["Action"] not in UI_STANDARD_ACTIONS | actions | set(dialogs):
                found.append(f"ICE27: {row['Action']} in {table} is no action or dialog")

    # And each control lies inside its dialog.
    for dialog, named in controls.items():
        if dialog not in dialogs:
            continue
        width, height = int(dialogs[dialog]["Width"]), int(dialogs[dialog]["Height"])
        for name, row in named.items():
            x, y, w, h = (int(row[k]) for k in ("X", "Y", "Width", "Height"))
            if x < 0 or y < 0 or x + w > width or y + h > height:
                found.append(f"Layout: {dialog}.{name} reaches outside its dialog ({width} x {height})")
    return found


class Tables(unittest.TestCase):
    """The UI tables against the dialog rules, and what they make of each
    case (the Wine cases show the same through the windows)."""

    @classmethod
    def setUpClass(cls):
        make_package("External", ".msi")
        cls.msi = package_path()
        cls.tables = load(cls.msi)

    def test_the_dialog_rules_hold(self):
        self.assertEqual([], dialog_findings(self.tables))

    # Each a rule broken on purpose in a copy of the package: the rule's name is in the findings.
    BROKEN = [
        ("ICE03", "DELETE FROM `Control` WHERE `Dialog_` = 'ExitDlg' AND `Control` = 'Start'"),
        ("ICE13", "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) "
                  "VALUES ('ExitDlg', '', 7001)"),
        ("ICE17", "DELETE FROM `ControlEvent` WHERE `Dialog_` = 'WelcomeDlg' AND `Control_` = 'Install'"),
        ("ICE20", "DELETE FROM `Control` WHERE `Dialog_` = 'ErrorDlg' AND `Control` = 'N'"),
        ("ICE20", "DELETE FROM `AdminUISequence` WHERE `Sequence` = -2"),
        ("ICE20", "UPDATE `Dialog` SET `Attributes` = 3 WHERE `Dialog` = 'ErrorDlg'"),
        ("ICE23", "UPDATE `Control` SET `Control_Next` = 'Install' WHERE `Dialog_` = 'WelcomeDlg' AND "
                  "`Control` = 'Install'"),
        ("ICE31", "DELETE FROM `TextStyle` WHERE `TextStyle` = 'MorvaneTitle'"),
        ("ICE34", "INSERT INTO `Control` (`Dialog_`, `Control`, `Type`, `X`, `Y`, `Width`, `Height`, `Attributes`, "
                  "`Property`) VALUES ('WelcomeDlg', 'Choice', 'RadioButtonGroup', 20, 110, 100, 20, 3, 'Choice')"),
        ("ICE44", "INSERT INTO `ControlEvent` (`Dialog_`, `Control_`, `Event`, `Argument`, `Condition`, `Ordering`) "
                  "VALUES ('WelcomeDlg', 'Install', 'NewDialog', 'NoSuchDlg', '1', 0)"),
        ("ICE46", "UPDATE `Control` SET `Text` = 'Setup installs [productname].' WHERE `Dialog_` = 'WelcomeDlg' "
                  "AND `Control` = 'Body'"),
        ("ICE27", "INSERT INTO `InstallUISequence` (`Action`, `Condition`, `Sequence`) VALUES ('NoSuchDlg', '', 1)"),
        ("Layout", "UPDATE `Control` SET `Width` = 400 WHERE `Dialog_` = 'WelcomeDlg' AND `Control` = 'Body'"),
    ]

    def test_each_rule_broken_on_purpose_is_found(self):
        for rule, query in self.BROKEN:
            with self.subTest(rule=rule, query=query):
                broken = os.path.join(WORK_DIR, "broken.msi")
                shutil.copyfile(self.msi, broken)
                sql(broken, query)
                findings = dialog_findings(load(broken))
                self.assertIn(rule, [finding.split(":")[0] for finding in findings], findings)

    def test_the_pages_of_each_case_and_the_progress_subscriptions(self):
        sequence = {row["Action"]: (row["Condition"], int(row["Sequence"]))
                    for row in self.tables["InstallUISequence"]}
        pages = [name for name, _ in msi_ui.BEFORE_EXECUTE]
        numbers = [sequence[name][1] for name in pages]
        # After every other action (the refusal's check after CostFinalize among them), just before ExecuteAction.
        others = [number for name, (_, number) in sequence.items()
                  if name not in pages and 0 < number < sequence["ExecuteAction"][1]]
        self.assertEqual(list(range(numbers[0], sequence["ExecuteAction"][1])), numbers)
        self.assertLess(max(others), numbers[0])
        self.assertEqual("MORVANE_REFUSAL AND NOT Installed", sequence["RefusalDlg"][0])
        for table in ("InstallUISequence", "AdminUISequence"):
            ends = {int(row["Sequence"]): row["Action"] for row in self.tables[table] if int(row["Sequence"]) < 0}
            self.assertEqual({-1: "ExitDlg", -2: "UserExitDlg", -3: "FatalErrorDlg"}, ends, table)
        self.assertIn({"Dialog_": "ProgressDlg", "Control_": "ProgressBar", "Event": "SetProgress",
                       "Attribute": "Progress"}, self.tables["EventMapping"])
        self.assertIn({"Dialog_": "ProgressDlg", "Control_": "ActionText", "Event": "ActionText",
                       "Attribute": "Text"}, self.tables["EventMapping"])
        # /qn and /qb run the execute sequence alone: nothing there at the reserved numbers, nor a dialog.
        self.assertEqual([], [row for row in self.tables["InstallExecuteSequence"] if int(row["Sequence"]) < 0])

    def test_the_dialogs_are_added_once(self):
        again = os.path.join(WORK_DIR, "again.msi")
        shutil.copyfile(self.msi, again)
        with self.assertRaisesRegex(ValueError, "has a Dialog table already"):
            msi_ui.add_ui(again)
        self.assertEqual(read(self.msi), read(again))


def folder_files(folder):
    """Each file under folder with its size and SHA-256, each folder as such."""
    found = {}
    for top, folders, names in os.walk(folder):
        for name in folders + names:
            path = os.path.join(top, name)
            relative = os.path.relpath(path, folder)
            found[relative] = "folder" if os.path.isdir(path) else (os.path.getsize(path),
                                                                    hashlib.sha256(read(path)).hexdigest())
    return found


class WineCase(unittest.TestCase):
    """A prefix made from the template, a wineserver and an X server of this
    test's own; the package, and variants of it that the case needs."""
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        make_package("External", ".msi")
        cls.msi = package_path()

    def setUp(self):
        self.xvfb = XServer()
        self.addCleanup(self.xvfb.stop)
        self.wine = Wine(os.path.join(WORK_DIR, "wineprefix"), self.xvfb.display, ARCH,
                         template=os.path.join(BUILD_DIR, f"wineprefix-template-{ARCH}"))
        self.wine.stop()  # a server that an interrupted run left, before its prefix goes
        self.addCleanup(shutil.rmtree, self.wine.prefix, ignore_errors=True)
        self.addCleanup(self.wine.stop)
        self.wine.start()
        os.makedirs(os.path.join(self.wine.unix_path(self.wine.getenv("APPDATA")), "Microsoft", "Installer"),
                    exist_ok=True)
        self.folder = ntpath.join(self.wine.getenv("LOCALAPPDATA"), "Programs", "Morvane")
        self.unix_folder = self.wine.unix_path(self.folder)
        shutil.copyfile(PROBE, os.path.join(self.wine.drive_c(), "msi_ui_probe.exe"))
        self.runs = 0

    def variant(self, name, *tables):
        """A copy of the package with rows added: tables, (table, rows) pairs."""
        path = os.path.join(WORK_DIR, name + ".msi")
        shutil.copyfile(self.msi, path)
        present = msi_ui.tables_of(path)
        with_rows = []
        for table, rows in tables:
            header, merged = msi_ui.merged(path, present, table, rows)
            idt = os.path.join(WORK_DIR, f"{name}-{table}.idt")
            msi_ui.write_table(idt, header, merged)
            with_rows += ["-i", idt]
        subprocess.run(["msibuild", path, *with_rows], check=True)
        return path

    def start(self, *args):
        """Starts msiexec ARGS... (with its full UI unless they say otherwise)
        through a batch file that prints its exit status whole."""
        self.runs += 1
        batch = os.path.join(self.wine.drive_c(), f"msiexec-{self.runs}.bat")
        with open(batch, "w", newline="\r\n") as f:
            f.write(f"@start /wait msiexec {' '.join(args)}\n@echo status %errorlevel%\n")
        output = open(os.path.join(WORK_DIR, f"msiexec-{self.runs}.out"), "w+")
        self.addCleanup(output.close)
        process = subprocess.Popen(["wine", "cmd", "/c", f"C:\\msiexec-{self.runs}.bat"], env=self.wine.env,
                                   stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        self.wine.started.append(process)
        return process, output

    def status_of(self, run, timeout=60):
        """msiexec's exit status, once it has ended by itself."""
        process, output = run
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            pages = [self.texts(w) for w in self.windows() if w["class"] == DIALOG_CLASS]
            raise AssertionError(f"msiexec did not end; the pages: {pages}") from None
        output.seek(0)
        match = re.search(r"^status (-?\d+)", output.read(), re.M)
        if not match:
            raise AssertionError(f"msiexec gave no status (exit {process.returncode})")
        return int(match[1])

    def windows(self):
        return [json.loads(line) for line in self.wine.run(PROBE, "windows").splitlines() if line.strip()]

    @staticmethod
    def texts(window):
        return [control["text"] for control in window["controls"] if control["visible"]]

    def page(self, run, *texts, seconds=120):
        """The dialog that shows every one of texts (its controls' texts),
        once it does; fails if msiexec ends first."""
        deadline = time.monotonic() + seconds
        while True:
            shown = [w for w in self.windows() if w["class"] == DIALOG_CLASS]
            for window in shown:
                if all(text in self.texts(window) for text in texts):
                    return window
            if run[0].poll() is not None:
                raise AssertionError(f"msiexec ended (status {self.status_of(run)}) before a page showed {texts}")
            if time.monotonic() > deadline:
                raise AssertionError(f"no page showed {texts}; the pages: {[self.texts(w) for w in shown]}")
            time.sleep(0.2)

    def press(self, window, *keys):
        self.wine.run(PROBE, "press", str(window["hwnd"]), *keys)

    def wait_until(self, condition, what, seconds=60):
        deadline = time.monotonic() + seconds
        while not condition():
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what}")
            time.sleep(0.2)

    def state(self):
        """What an installation may change: every file of the users' folders
        and of C:\\Tools, with size and SHA-256, and the product's registrations."""
        return {"files": folder_files(os.path.join(self.wine.drive_c(), "users")),
                "tools": folder_files(os.path.join(self.wine.drive_c(), "Tools")), "registered": self.registered()}

    def registered(self):
        """The installed apps' entries named Morvane (Wine keeps a per-user
        product's in HKLM), and whether the user's key of Morvane is there."""
        entries = []
        views = [("/reg:32",), ("/reg:64",)] if ARCH == "win64" else [()]
        for root in ("HKCU", "HKLM"):
            for view in views:
                status, output, _ = self.wine.run_status("reg", "query", rf"{root}\{UNINSTALL}", "/s", *view)
                if status == 0:
                    entries += [f"{root} {view}" for line in output.splitlines()
                                if re.match(r"^\s+DisplayName\s+REG_SZ\s+Morvane$", line)]
        status, _, _ = self.wine.run_status("reg", "query", r"HKCU\Software\Morvane")
        return entries, status == 0

    def assert_installed(self):
        self.assertEqual(["Morvane.exe", "README.txt"], sorted(os.listdir(self.unix_folder)))
        entries, key = self.registered()
        self.assertEqual(1, len(entries), entries)
        self.assertTrue(key)

    def msi_path(self, msi):
        return self.wine.windows_path(msi)


class Install(WineCase):
    def test_install_shows_the_folder_the_progress_and_the_last_page_and_removal_asks_first(self):
        # The execute sequence waits after InstallFinalize until the test opens the gate: the progress
        # page stays up to be read, whatever the machine's speed.
        _, execute = msi_ui.read_table(self.msi, "InstallExecuteSequence")
        gate_at = int({row[0]: row[2] for row in execute}["InstallFinalize"]) + 1
        msi = self.variant(
            "gated",
            ("CustomAction", [["TestGate", 34 + 64, "TARGETDIR", r"C:\msi_ui_probe.exe wait-file C:\morvane-gate"]]),
            ("InstallExecuteSequence", [["TestGate", "NOT Installed", gate_at]]),
            ("ActionText", [["TestGate", "Waiting for the test", ""]]))
        before = self.state()

        run = self.start("/i", self.msi_path(msi))
        first = self.page(run, "Install Morvane " + VERSION)
        self.assertEqual("Morvane Setup", first["title"])
        self.assertIn(f"Setup installs Morvane for you, in {self.folder}\\, with a shortcut in your Start menu. "
                      "It needs no administrator rights.", self.texts(first))
        self.press(first, "Enter")

        progress = self.page(run, "Installing Morvane", "Waiting for the test")
        self.assertNotIn("Removing Morvane", self.texts(progress))
        bars = [c for c in progress["controls"] if c["class"].lower() == "msctls_progress32"]
        self.assertEqual(1, len(bars), progress)
        self.assertGreater(bars[0]["position"], 0, f"the progress bar did not move: {progress}")
        self.assertLessEqual(bars[0]["position"], bars[0]["top"])
        open(os.path.join(self.wine.drive_c(), "morvane-gate"), "w").close()

        last = self.page(run, f"Morvane {VERSION} is installed",
                         f"Morvane is in {self.folder}\\, with its shortcut in your Start menu.")
        start = [c for c in last["controls"] if c["text"] == "&Start Morvane now"]
        self.assertEqual([(True, True)], [(c["visible"], c["checked"]) for c in start])
        self.press(last, "Enter")
        self.assertEqual(0, self.status_of(run))
        self.assert_installed()
        # The box was checked: Finish started Morvane.
        self.wait_until(lambda: [w for w in self.windows() if w["title"] == "Morvane"], "window of Morvane")
        (morvane,) = [w for w in self.windows() if w["title"] == "Morvane"]
        self.wine.run(PROBE, "close", str(morvane["hwnd"]))
        self.wait_until(lambda: not [w for w in self.windows() if w["title"] == "Morvane"], "end of Morvane")

        with self.subTest("a double click again: Remove asks first, and Enter there (Cancel) changes nothing"):
            installed = self.state()
            run = self.start("/i", self.msi_path(msi))
            maintenance = self.page(run, f"Morvane {VERSION} is installed", "&Repair", "Re&move...")
            self.press(maintenance, "Alt+M")
            confirm = self.page(run, f"Remove Morvane {VERSION}?")
            self.assertIn(f"This removes Morvane and its Start menu shortcut from {self.folder}\\. "
                          "Files you added to that folder stay there.", self.texts(confirm))
            self.press(confirm, "Enter")
            cancelled = self.page(run, "Nothing was changed", "Morvane stays installed as it was.")
            self.press(cancelled, "Enter")
            self.assertEqual(ERROR_INSTALL_USEREXIT, self.status_of(run))
            self.assertEqual(installed, self.state())

        with self.subTest("a double click again: Repair puts back a file that went"):
            files = folder_files(self.unix_folder)
            os.remove(os.path.join(self.unix_folder, "README.txt"))
            run = self.start("/i", self.msi_path(msi))
            maintenance = self.page(run, f"Morvane {VERSION} is installed", "&Repair", "Re&move...")
            self.press(maintenance, "Alt+R")
            repaired = self.page(run, "Morvane was repaired")
            self.assertNotIn("&Start Morvane now", self.texts(repaired))
            self.press(repaired, "Enter")
            self.assertEqual(0, self.status_of(run))
            # (The shortcut is made anew: its bytes differ, not what it points to.)
            self.assertEqual(files, folder_files(self.unix_folder))
            self.assert_installed()

        with self.subTest("msiexec /x with its UI: Remove asks first, then removes"):
            run = self.start("/x", self.msi_path(msi))
            confirm = self.page(run, f"Remove Morvane {VERSION}?")
            self.press(confirm, "Alt+M")
            removed = self.page(run, "Morvane was removed", f"Files you added to {self.folder}\\ stay there.")
            self.assertNotIn("&Start Morvane now", self.texts(removed))
            self.press(removed, "Enter")
            self.assertEqual(0, self.status_of(run))
            self.assertEqual(before, self.state())


class Refusal(WineCase):
    def test_a_refused_folder_shows_the_reason_and_cancel_shows_its_page_and_neither_writes(self):
        # A folder that holds a Morvane.exe of the user's: the package's checks refuse it after CostFinalize,
        # with MORVANE_REFUSAL naming the file.
        tools = os.path.join(self.wine.drive_c(), "Tools", "Other Morvane")
        os.makedirs(tools)
        for name, text in (("Morvane.exe", "the user's own\r\n"), ("notes.txt", "the user's\r\n")):
            with open(os.path.join(tools, name), "w", newline="") as f:
                f.write(text)
        before = self.state()

        run = self.start("/i", self.msi_path(self.msi), 'INSTALLDIR="C:\\Tools\\Other Morvane"')
        refused = self.page(run, "Morvane cannot be installed there",
                            "Nothing was installed, and nothing on this computer was changed.")
        self.assertEqual("Morvane Setup", refused["title"])
        reasons = [text for text in self.texts(refused) if '"C:\\Tools\\Other Morvane\\Morvane.exe"' in text]
        self.assertEqual(1, len(reasons), self.texts(refused))
        self.press(refused, "Enter")
        # It ends by itself: no page of a cancelled setup after the refusal's own.
        self.assertEqual(ERROR_INSTALL_USEREXIT, self.status_of(run))
        self.assertEqual(before, self.state())

        with self.subTest("Cancel on the first page"):
            run = self.start("/i", self.msi_path(self.msi))
            first = self.page(run, "Install Morvane " + VERSION)
            self.press(first, "Escape")
            cancelled = self.page(run, "Morvane was not installed",
                                  "The setup was cancelled before it changed anything.")
            self.press(cancelled, "Enter")
            self.assertEqual(ERROR_INSTALL_USEREXIT, self.status_of(run))
            self.assertEqual(before, self.state())


class Quiet(WineCase):
    def watch(self, run):
        """msiexec's status once it ends, and every window seen meanwhile. A
        dialog of the package is modal: had one shown, msiexec would wait for
        it, and the watch would see it."""
        seen = []
        deadline = time.monotonic() + 120
        while run[0].poll() is None:
            seen += [w for w in self.windows() if w not in seen]
            if any(w["class"] == DIALOG_CLASS for w in seen) or time.monotonic() > deadline:
                break
        return self.status_of(run, timeout=10), seen

    def test_qn_shows_no_window_and_qb_none_of_the_dialogs(self):
        status, seen = self.watch(self.start("/i", self.msi_path(self.msi), "/qn"))
        self.assertEqual((0, []), (status, seen))
        self.assert_installed()
        status, seen = self.watch(self.start("/x", self.msi_path(self.msi), "/qb"))
        self.assertEqual((0, []), (status, [w for w in seen if w["class"] == DIALOG_CLASS]))
        self.assertEqual(({}, []), ({} if not os.path.isdir(self.unix_folder) else folder_files(self.unix_folder),
                                    self.registered()[0]))


if __name__ == "__main__":
    # TEST... as unittest names them: Tables, Install, Refusal, Quiet, or Tables.test_...
    unittest.main(module="__main__", argv=[sys.argv[0], "-v", *sys.argv[6:]])
