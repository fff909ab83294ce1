#!/usr/bin/python3
"""The dialogs of the Windows Installer package, added to a package that wixl
has built (wixl writes no user interface tables). With them a full UI (a
double click, msiexec /i or /x without /q) shows:

  - installing: a first page that names the folder (Install / Cancel), the
    progress, and a last page that says Morvane is installed, with a box to
    start it;
  - a refused folder (the public property MORVANE_REFUSAL holds the reason,
    set by the package's checks after CostFinalize): a page with that reason,
    and the installation ends (user exit, 1602) with nothing written;
  - the product installed: Repair / Remove / Cancel, and before a removal (a
    double click's Remove, or msiexec /x) a confirmation (Remove / Cancel);
  - the pages Windows Installer itself asks for: the Error dialog (named by
    ErrorDialog), FilesInUse, and the ends of the UI sequences (-1 success,
    -2 user exit, -3 fatal error), in the install and the admin UI sequence.

/qn and /qb run no UI sequence: they stay as they were. Texts take the
product's name and version from its properties, so nothing here is per build.

    msi_ui.py PACKAGE.msi        adds the dialogs to the package, in place

add_ui(path) imports the tables with msitools' msibuild, in a fixed order from
fixed rows: the same package in gives the same bytes out. Tables the package
has already (Property, CustomAction, the UI sequences) keep their rows and get
these added; a row whose key is taken, or a package that has dialogs already,
is refused. Debian's interpreter and its standard library, and msitools."""

import os
import subprocess
import sys
import tempfile

# Each table this adds to: its columns (name, IDT type) and its primary key.
SCHEMAS = {
    "Dialog": ([("Dialog", "s72"), ("HCentering", "i2"), ("VCentering", "i2"), ("Width", "i2"), ("Height", "i2"),
                ("Attributes", "I4"), ("Title", "L128"), ("Control_First", "s50"), ("Control_Default", "S50"),
                ("Control_Cancel", "S50")], ["Dialog"]),
    "Control": ([("Dialog_", "s72"), ("Control", "s50"), ("Type", "s20"), ("X", "i2"), ("Y", "i2"),
                 ("Width", "i2"), ("Height", "i2"), ("Attributes", "I4"), ("Property", "S72"), ("Text", "L0"),
                 ("Control_Next", "S50"), ("Help", "L50")], ["Dialog_", "Control"]),
    "ControlEvent": ([("Dialog_", "s72"), ("Control_", "s50"), ("Event", "s50"), ("Argument", "s255"),
                      ("Condition", "S255"), ("Ordering", "I2")],
                     ["Dialog_", "Control_", "Event", "Argument", "Condition"]),
    "ControlCondition": ([("Dialog_", "s72"), ("Control_", "s50"), ("Action", "s50"), ("Condition", "s255")],
                         ["Dialog_", "Control_", "Action", "Condition"]),
    "EventMapping": ([("Dialog_", "s72"), ("Control_", "s50"), ("Event", "s50"), ("Attribute", "s50")],
                     ["Dialog_", "Control_", "Event"]),
    "TextStyle": ([("TextStyle", "s72"), ("FaceName", "s32"), ("Size", "i2"), ("Color", "I4"), ("StyleBits", "I2")],
                  ["TextStyle"]),
    "CheckBox": ([("Property", "s72"), ("Value", "S64")], ["Property"]),
    "ListBox": ([("Property", "s72"), ("Order", "i2"), ("Value", "s64"), ("Text", "L64")], ["Property", "Order"]),
    "Property": ([("Property", "s72"), ("Value", "l0")], ["Property"]),
    "CustomAction": ([("Action", "s72"), ("Type", "i2"), ("Source", "S72"), ("Target", "S255")], ["Action"]),
    "InstallUISequence": ([("Action", "s72"), ("Condition", "S255"), ("Sequence", "I2")], ["Action"]),
    "AdminUISequence": ([("Action", "s72"), ("Condition", "S255"), ("Sequence", "I2")], ["Action"]),
    "InstallExecuteSequence": ([("Action", "s72"), ("Condition", "S255"), ("Sequence", "I2")], ["Action"]),
    "ActionText": ([("Action", "s72"), ("Description", "L0"), ("Template", "L0")], ["Action"]),
}
# New tables, written whole; the package must not have them yet.
NEW_TABLES = ("Dialog", "Control", "ControlEvent", "ControlCondition", "EventMapping", "TextStyle", "CheckBox",
              "ListBox")

# Attribute bits (Windows Installer's msidbDialogAttributes*, msidbControlAttributes*).
DIALOG_VISIBLE, DIALOG_MODAL, DIALOG_ERROR = 1, 2, 0x10000
VISIBLE, ENABLED, SUNKEN = 1, 2, 4
TRANSPARENT, NO_PREFIX = 0x10000, 0x20000  # of Text controls
PROGRESS95 = 0x10000  # of a ProgressBar: a bar, not blocks
# Type 18 (an executable the package installs) + 64 (its exit status ignored)
# + 128 (not waited for): starting Morvane from the last page.
START_TYPE = 18 + 64 + 128

TITLE = "[ProductName] Setup"
WIDTH, HEIGHT = 370, 180
BUTTON_Y, BUTTON_WIDTH, BUTTON_HEIGHT = 150, 66, 17
BODY_TEXT = VISIBLE | ENABLED | NO_PREFIX  # property values (folders) may hold an &

# What each end of an installation is, for the texts that differ.
INSTALLING = "NOT Installed"
REMOVING = 'REMOVE="ALL"'
REPAIRING = "Installed AND NOT REMOVE"
# Only a first installation (not an admin image) may start the program at its end.
MAY_START = 'NOT Installed AND ACTION="INSTALL"'


class Dialog:
    """One dialog's rows: the Dialog row and its controls, events, conditions
    and event subscriptions. The controls that take the focus, in the order
    they are added, form the tab order: a closed loop from the first."""

    def __init__(self, name, width=WIDTH, height=HEIGHT, attributes=DIALOG_VISIBLE | DIALOG_MODAL, title=TITLE):
        self.name, self.width, self.height, self.attributes, self.title = name, width, height, attributes, title
        self.controls, self.events, self.conditions, self.mappings = [], [], [], []
        self.tab_order, self.default, self.cancel, self.first = [], None, None, None

    def control(self, name, kind, x, y, width, height, attributes, text="", prop="", tab=False, show=None):
        """A control; show: the condition under which it shows (it is hidden
        otherwise)."""
        if show is not None:
            attributes &= ~VISIBLE
            self.conditions.append([self.name, name, "Show", show])
        self.controls.append({"Dialog_": self.name, "Control": name, "Type": kind, "X": x, "Y": y, "Width": width,
                              "Height": height, "Attributes": attributes, "Property": prop, "Text": text})
        if tab:
            self.tab_order.append(name)

    def title_text(self, text, show=None, name="Title"):
        self.control(name, "Text", 20, 15, WIDTH - 40, 24, VISIBLE | ENABLED | TRANSPARENT | NO_PREFIX,
                     "{\\MorvaneTitle}" + text, show=show)

    def body(self, text, show=None, name="Body", y=48, height=60):
        self.control(name, "Text", 20, y, WIDTH - 40, height, BODY_TEXT, text, show=show)

    def button(self, name, slot, text, *events, tab=True):
        """A push button in the row at the bottom, slot 0 the rightmost; events:
        (event, argument, condition) in the order they run."""
        x = self.width - 16 - (slot + 1) * BUTTON_WIDTH - slot * 6
        self.control(name, "PushButton", x, BUTTON_Y, BUTTON_WIDTH, BUTTON_HEIGHT, VISIBLE | ENABLED, text, tab=tab)
        for order, (event, argument, condition) in enumerate(events, 1):
            self.events.append([self.name, name, event, argument, condition, order])

    def line(self):
        self.control("BottomLine", "Line", 0, BUTTON_Y - 10, self.width, 0, VISIBLE)

    def rows(self):
        """{table: rows} of this dialog."""
        order = self.tab_order
        first = self.first or order[0]
        for control in self.controls:
            name = control["Control"]
            control["Control_Next"] = order[(order.index(name) + 1) % len(order)] if name in order else ""
        return {
            "Dialog": [[self.name, 50, 50, self.width, self.height, self.attributes, self.title, first,
                        self.default or "", self.cancel or ""]],
            "Control": [[c[column] if column in c else "" for column, _ in SCHEMAS["Control"][0]]
                        for c in self.controls],
            "ControlEvent": self.events,
            "ControlCondition": self.conditions,
            "EventMapping": self.mappings,
        }


def end(result):
    """EndDialog with this result."""
    return ("EndDialog", result, "1")


def dialogs():
    """Every dialog of the package."""
    found = []

    refusal = Dialog("RefusalDlg")
    refusal.title_text("[ProductName] cannot be installed there")
    refusal.body("[MORVANE_REFUSAL]", height=50)
    refusal.body("Nothing was installed, and nothing on this computer was changed.", name="Nothing", y=104,
                 height=24)
    refusal.line()
    refusal.button("Close", 0, "&Close", end("Exit"))
    refusal.default = refusal.cancel = "Close"
    found.append(refusal)

    remove = Dialog("RemoveDlg")
    remove.title_text("Remove [ProductName] [ProductVersion]?")
    remove.body("This removes [ProductName] and its Start menu shortcut from [INSTALLDIR]. "
                "Files you added to that folder stay there.")
    remove.line()
    # Cancel first: the focus starts on it, and Enter does not remove.
    remove.button("Cancel", 0, "Cancel", end("Exit"))
    # REMOVE itself too: the pages after this one say what was done by it.
    remove.button("Remove", 1, "Re&move", ("[REMOVE]", "ALL", "1"), ("Remove", "ALL", "1"), end("Return"))
    remove.default = remove.cancel = "Cancel"
    found.append(remove)

    maintenance = Dialog("MaintenanceDlg")
    maintenance.title_text("[ProductName] [ProductVersion] is installed")
    maintenance.body("It is installed in [INSTALLDIR]. Repair puts back what is missing of it; "
                     "Remove takes it off this computer.")
    maintenance.line()
    maintenance.button("Repair", 2, "&Repair", ("Reinstall", "ALL", "1"), ("ReinstallMode", "omus", "1"),
                       end("Return"))
    maintenance.button("Remove", 1, "Re&move...", ("NewDialog", "RemoveDlg", "1"))
    maintenance.button("Cancel", 0, "Cancel", end("Exit"))
    maintenance.default, maintenance.cancel = "Repair", "Cancel"
    found.append(maintenance)

    welcome = Dialog("WelcomeDlg")
    welcome.title_text("Install [ProductName] [ProductVersion]")
    welcome.body("Setup installs [ProductName] for you, in [INSTALLDIR], with a shortcut in your Start menu. "
                 "It needs no administrator rights.")
    welcome.line()
    welcome.button("Install", 1, "&Install", end("Return"))
    welcome.button("Cancel", 0, "Cancel", end("Exit"))
    welcome.default, welcome.cancel = "Install", "Cancel"
    found.append(welcome)

    # Modeless: shown while the execute sequence runs, until the next dialog.
    progress = Dialog("ProgressDlg", attributes=DIALOG_VISIBLE)
    progress.title_text("Installing [ProductName]", show=INSTALLING, name="Installing")
    progress.title_text("Removing [ProductName]", show=REMOVING, name="Removing")
    progress.title_text("Repairing [ProductName]", show=REPAIRING, name="Repairing")
    progress.control("ActionText", "Text", 20, 60, WIDTH - 40, 12, BODY_TEXT)
    progress.mappings.append(["ProgressDlg", "ActionText", "ActionText", "Text"])
    progress.control("ProgressBar", "ProgressBar", 20, 80, WIDTH - 40, 12, VISIBLE | ENABLED | PROGRESS95,
                     "Progress done")
    progress.mappings.append(["ProgressDlg", "ProgressBar", "SetProgress", "Progress"])
    progress.line()
    progress.button("Cancel", 0, "Cancel", end("Exit"))
    progress.cancel = "Cancel"
    found.append(progress)

    exit_dialog = Dialog("ExitDlg")
    exit_dialog.title_text("[ProductName] [ProductVersion] is installed", show=INSTALLING, name="Installed")
    exit_dialog.title_text("[ProductName] was removed", show=REMOVING, name="Removed")
    exit_dialog.title_text("[ProductName] was repaired", show=REPAIRING, name="Repaired")
    exit_dialog.body("[ProductName] is in [INSTALLDIR], with its shortcut in your Start menu.", show=INSTALLING,
                     name="InstalledText")
    exit_dialog.body("Files you added to [INSTALLDIR] stay there.", show=REMOVING, name="RemovedText")
    exit_dialog.line()
    exit_dialog.button("Finish", 0, "&Finish", ("DoAction", "StartMorvane", "StartAfterSetup AND " + MAY_START),
                       end("Return"))
    exit_dialog.control("Start", "CheckBox", 20, 112, WIDTH - 40, 17, VISIBLE | ENABLED, "&Start [ProductName] now",
                        "StartAfterSetup", tab=True, show=MAY_START)
    exit_dialog.default = exit_dialog.cancel = "Finish"
    found.append(exit_dialog)

    user_exit = Dialog("UserExitDlg")
    user_exit.title_text("[ProductName] was not installed", show="NOT Installed", name="NotInstalled")
    user_exit.title_text("Nothing was changed", show="Installed", name="Unchanged")
    user_exit.body("The setup was cancelled before it changed anything.", show="NOT Installed",
                   name="NotInstalledText")
    user_exit.body("[ProductName] stays installed as it was.", show="Installed", name="UnchangedText")
    user_exit.line()
    user_exit.button("Finish", 0, "&Finish", end("Exit"))
    user_exit.default = user_exit.cancel = "Finish"
    found.append(user_exit)

    fatal = Dialog("FatalErrorDlg")
    fatal.title_text("[ProductName] was not installed", show="NOT Installed", name="NotInstalled")
    fatal.title_text("[ProductName] was not changed", show="Installed", name="Unchanged")
    fatal.body("[MORVANE_REFUSAL]", show="MORVANE_REFUSAL", name="Refusal")
    fatal.body("An error ended the setup before it was done.", show="NOT MORVANE_REFUSAL", name="Failed")
    fatal.line()
    fatal.button("Finish", 0, "&Finish", end("Exit"))
    fatal.default = fatal.cancel = "Finish"
    found.append(fatal)

    # The engine's error messages: it shows the buttons a message asks for,
    # spread along the row, with ErrorText as the first control.
    error = Dialog("ErrorDlg", width=270, height=105, attributes=DIALOG_VISIBLE | DIALOG_MODAL | DIALOG_ERROR)
    error.control("ErrorText", "Text", 15, 15, 240, 55, BODY_TEXT, tab=True)
    for name, text, result in (("A", "&Abort", "ErrorAbort"), ("C", "&Cancel", "ErrorCancel"),
                               ("I", "&Ignore", "ErrorIgnore"), ("N", "&No", "ErrorNo"), ("O", "&OK", "ErrorOk"),
                               ("R", "&Retry", "ErrorRetry"), ("Y", "&Yes", "ErrorYes")):
        error.control(name, "PushButton", 107, 80, 56, BUTTON_HEIGHT, VISIBLE | ENABLED, text)
        error.events.append(["ErrorDlg", name, "EndDialog", result, "1", 1])
    found.append(error)

    # A file of the package in use (Morvane running during a repair or a
    # removal on Windows): the engine fills the list with the programs.
    in_use = Dialog("FilesInUse", height=220)
    in_use.title_text("Files in use")
    in_use.body("These programs use files that Setup has to change. Close them and choose Retry, or choose "
                "Ignore to go on (a restart may then be needed).", height=30)
    in_use.control("List", "ListBox", 20, 84, WIDTH - 40, 96, VISIBLE | ENABLED | SUNKEN, prop="FileInUseProcess")
    in_use.control("Line", "Line", 0, 190, WIDTH, 0, VISIBLE)
    for slot, (name, text) in enumerate((("Exit", "E&xit"), ("Ignore", "&Ignore"), ("Retry", "&Retry"))):
        in_use.control(name, "PushButton", WIDTH - 16 - (slot + 1) * BUTTON_WIDTH - slot * 6, 197, BUTTON_WIDTH,
                       BUTTON_HEIGHT, VISIBLE | ENABLED, text)
        in_use.events.append(["FilesInUse", name, "EndDialog", name, "1", 1])
    in_use.tab_order = ["Retry", "Ignore", "Exit"]
    in_use.default, in_use.cancel = "Retry", "Exit"
    found.append(in_use)
    return found


# The pages before ExecuteAction, in sequence order; each shows when its
# condition holds (a NewDialog event shows RemoveDlg from MaintenanceDlg).
# RemoveDlg comes before MaintenanceDlg: the Remove chosen there sets REMOVE.
BEFORE_EXECUTE = [
    ("RefusalDlg", "MORVANE_REFUSAL AND NOT Installed"),
    ("RemoveDlg", "Installed AND REMOVE"),
    ("MaintenanceDlg", "Installed AND NOT REMOVE AND NOT REINSTALL"),
    ("WelcomeDlg", "NOT Installed"),
    ("ProgressDlg", ""),
]
# The ends of a UI sequence: success, user exit, fatal error. A refusal has
# shown its page already.
ENDS = [("ExitDlg", "", -1), ("UserExitDlg", "NOT MORVANE_REFUSAL", -2), ("FatalErrorDlg", "", -3)]


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def tables_of(msi):
    return set(run("msiinfo", "tables", msi).split())


def read_table(msi, table):
    """The header (names, types, keys lines) and the rows of a table, as
    msiinfo exports them."""
    lines = run("msiinfo", "export", msi, table).split("\n")
    while lines and not lines[-1]:
        lines.pop()
    return [line.rstrip("\r") for line in lines[:3]], [line.rstrip("\r").split("\t") for line in lines[3:]]


def idt_value(value):
    text = str(value)
    if any(c in text for c in "\t\r\n"):
        raise ValueError(f"no tab or line break in a table's value: {text!r}")
    return text


def write_table(path, header, rows):
    with open(path, "w", encoding="ascii", newline="\r\n") as f:
        for line in header:
            f.write(line + "\n")
        for row in rows:
            f.write("\t".join(idt_value(value) for value in row) + "\n")


def schema_header(table):
    columns, keys = SCHEMAS[table]
    return ["\t".join(name for name, _ in columns), "\t".join(kind for _, kind in columns),
            "\t".join([table, *keys])]


def merged(msi, present, table, rows):
    """The header and rows of a table that may be in the package already: its
    rows and these after them. A key it has already is refused."""
    if table not in present:
        return schema_header(table), rows
    header, existing = read_table(msi, table)
    names = header[0].split("\t")
    ours = [name for name, _ in SCHEMAS[table][0]]
    if names[:len(ours)] != ours:
        raise ValueError(f"the package's {table} table has the columns {names}, not {ours}")
    keys = [names.index(key) for key in header[2].split("\t")[1:]]
    taken = {tuple(row[i] for i in keys) for row in existing}
    widened = [list(row) + [""] * (len(names) - len(row)) for row in rows]
    for row in widened:
        if tuple(str(row[i]) for i in keys) in taken:
            raise ValueError(f"the package's {table} table has a row {row[0]!r} already")
    return header, existing + widened


def ui_sequence(msi):
    """The rows to add to InstallUISequence: the pages just before
    ExecuteAction, after every other action but the package's own pages."""
    _, rows = read_table(msi, "InstallUISequence")
    sequence = {row[0]: int(row[2]) for row in rows if row[2]}
    if "ExecuteAction" not in sequence or "CostFinalize" not in sequence:
        raise ValueError("the package's InstallUISequence has no CostFinalize or ExecuteAction")
    execute = sequence["ExecuteAction"]
    first = execute - len(BEFORE_EXECUTE)
    late = [action for action, number in sequence.items() if first <= number < execute]
    if late:
        raise ValueError(f"InstallUISequence has {late} just before ExecuteAction, where the pages go")
    if sequence["CostFinalize"] >= first:
        raise ValueError("CostFinalize is not before the pages")
    return ([[name, condition, first + index] for index, (name, condition) in enumerate(BEFORE_EXECUTE)] +
            [[name, condition, number] for name, condition, number in ENDS])


def add_ui(msi):
    """Adds the dialogs to the package at path msi, in place."""
    present = tables_of(msi)
    for table in NEW_TABLES:
        if table in present:
            raise ValueError(f"the package has a {table} table already")
    if "AdminUISequence" not in present:
        raise ValueError("the package has no AdminUISequence for the ends of an administrative installation")
    _, files = read_table(msi, "File")
    if "Morvane.exe" not in [row[0] for row in files]:
        raise ValueError("the package has no file Morvane.exe to start")

    tables = {table: [] for table in NEW_TABLES}
    for dialog in dialogs():
        for table, rows in dialog.rows().items():
            tables[table] += rows
    tables["TextStyle"] = [["MorvaneText", "Tahoma", 8, "", ""], ["MorvaneTitle", "Tahoma", 12, "", 1]]
    tables["CheckBox"] = [["StartAfterSetup", "1"]]
    tables["ListBox"] = []  # FilesInUse's list: filled by the engine
    extra = {
        "Property": [["DefaultUIFont", "MorvaneText"], ["ErrorDialog", "ErrorDlg"], ["StartAfterSetup", "1"]],
        "CustomAction": [["StartMorvane", START_TYPE, "Morvane.exe", ""]],
        "InstallUISequence": ui_sequence(msi),
        "AdminUISequence": [list(row) for row in ENDS],
    }

    with tempfile.TemporaryDirectory() as work:
        arguments = []
        for table in [*NEW_TABLES, *extra]:
            if table in extra:
                header, rows = merged(msi, present, table, extra[table])
            else:
                header, rows = schema_header(table), tables[table]
            path = os.path.join(work, table + ".idt")
            write_table(path, header, rows)
            arguments += ["-i", path]
        run("msibuild", msi, *arguments)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    add_ui(sys.argv[1])
