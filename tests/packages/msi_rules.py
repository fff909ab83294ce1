#!/usr/bin/python3
"""The rules of Windows Installer's validation (the ICEs, documented one page
each) that can be judged from a package's tables alone, for a package that
installs per user. wixl runs no validation: these stand in for it.

Each rule takes the tables (tables(msi)) and returns its findings, each a line
that starts with the rule's name; none when the package keeps it."""

import os
import subprocess
import tempfile

# The folders of the user's profile (ICE38, ICE64, ICE91).
PROFILE_FOLDERS = {"AppDataFolder", "DesktopFolder", "FavoritesFolder", "FontsFolder", "LocalAppDataFolder",
                   "MyPicturesFolder", "NetHoodFolder", "PersonalFolder", "PrintHoodFolder", "ProgramMenuFolder",
                   "RecentFolder", "SendToFolder", "StartMenuFolder", "StartupFolder", "TemplateFolder"}
# Folders of the machine that a per-user package may not name (ICE105).
SYSTEM_FOLDERS = {"AdminToolsFolder", "CommonAppDataFolder", "FontsFolder", "System16Folder", "System64Folder",
                  "SystemFolder", "TempFolder", "WindowsFolder", "WindowsVolume"}
# Component attributes, registry roots, custom action type bits.
REGISTRY_KEY_PATH, COMPONENT_64BIT = 4, 256
HKCU, HKLM = 1, 2
IN_SCRIPT, NO_IMPERSONATE = 1024, 2048


def tables(msi):
    """{table: [row as {column: text}]}, every table of the package (msiinfo)."""
    names = subprocess.run(["msiinfo", "tables", msi], check=True, capture_output=True, text=True).stdout.split()
    found = {}
    # msiinfo writes a table's streams (Binary, Icon) into files where it runs.
    with tempfile.TemporaryDirectory() as streams:
        for name in names:
            if not name.startswith("_"):
                found[name] = export(os.path.abspath(msi), name, streams)
    summary = subprocess.run(["msiinfo", "suminfo", msi], check=True, capture_output=True, text=True).stdout
    found["_Summary"] = [dict(line.split(": ", 1) for line in summary.splitlines() if ": " in line)]
    return found


def export(msi, name, where):
    """One table's rows as {column: text}."""
    text = subprocess.run(["msiinfo", "export", msi, name], check=True, capture_output=True, text=True,
                          cwd=where).stdout
    lines = text.split("\r\n") if "\r\n" in text else text.splitlines()
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def rows(t, name):
    return t.get(name, [])


def properties(t):
    return {row["Property"]: row["Value"] for row in rows(t, "Property")}


def in_profile(t, directory):
    """Whether a folder of the Directory table lies in the user's profile."""
    parents = {row["Directory"]: row["Directory_Parent"] for row in rows(t, "Directory")}
    while directory:
        if directory in PROFILE_FOLDERS:
            return True
        directory = parents.get(directory)
    return False


def registry_key_path(t, component):
    """The Registry row that is a component's key path, or None."""
    if not int(component["Attributes"]) & REGISTRY_KEY_PATH:
        return None
    return next((row for row in rows(t, "Registry")
                 if row["Registry"] == component["KeyPath"] and row["Component_"] == component["Component"]), None)


def sequence(t, table):
    return {row["Action"]: int(row["Sequence"]) for row in rows(t, table) if row["Sequence"]}


def ice08(t):
    guids = [row["ComponentId"] for row in rows(t, "Component") if row["ComponentId"]]
    return [f"ICE08: component GUID {guid} is used twice" for guid in set(guids) if guids.count(guid) > 1]


def ice18(t):
    """A component whose key path is its folder (KeyPath null), with no file
    there of its own (File, RemoveFile, DuplicateFile, MoveFile), has that
    folder in CreateFolder."""
    created = {(row["Component_"], row["Directory_"]) for row in rows(t, "CreateFolder")}
    found = []
    for component in rows(t, "Component"):
        name, folder = component["Component"], component["Directory_"]
        if component["KeyPath"] or (name, folder) in created:
            continue
        if (any(row["Component_"] == name for row in rows(t, "File"))
                or any(row["Component_"] == name and row.get(column) == folder
                       for table, column in (("RemoveFile", "DirProperty"), ("DuplicateFile", "DestFolder"),
                                             ("MoveFile", "DestFolder"))
                       for row in rows(t, table))):
            continue
        found.append(f"ICE18: component {name} has its folder {folder} as key path, not listed in CreateFolder")
    return found


def ice21(t):
    featured = {row["Component_"] for row in rows(t, "FeatureComponents")}
    return [f"ICE21: component {row['Component']} belongs to no feature"
            for row in rows(t, "Component") if row["Component"] not in featured]


# The standard actions' order (ICE27): searching, costing, then the script.
ORDER = ["FindRelatedProducts", "AppSearch", "LaunchConditions", "CostInitialize", "FileCost", "CostFinalize",
         "InstallValidate", "InstallInitialize", "ProcessComponents", "InstallFinalize"]
SCRIPT = {"ProcessComponents", "UnpublishFeatures", "RemoveRegistryValues", "RemoveShortcuts", "RemoveFiles",
          "RemoveFolders", "CreateFolders", "InstallFiles", "WriteRegistryValues", "CreateShortcuts",
          "RegisterUser", "RegisterProduct", "PublishFeatures", "PublishProduct"}


def ice27(t):
    found = []
    for table in ("InstallExecuteSequence", "InstallUISequence"):
        numbers = sequence(t, table)
        present = [action for action in ORDER if action in numbers and (table == "InstallExecuteSequence"
                                                                        or action not in SCRIPT | {"InstallValidate",
                                                                                                   "InstallInitialize",
                                                                                                   "InstallFinalize"})]
        for earlier, later in zip(present, present[1:]):
            if numbers[earlier] >= numbers[later]:
                found.append(f"ICE27: {table}: {earlier} ({numbers[earlier]}) is not before {later} ({numbers[later]})")
        if table == "InstallExecuteSequence" and {"InstallInitialize", "InstallFinalize"} <= set(numbers):
            for action in SCRIPT & set(numbers):
                if not numbers["InstallInitialize"] < numbers[action] < numbers["InstallFinalize"]:
                    found.append(f"ICE27: {action} is not between InstallInitialize and InstallFinalize")
    return found


def ice38(t):
    found = []
    for component in rows(t, "Component"):
        if in_profile(t, component["Directory_"]):
            key = registry_key_path(t, component)
            if key is None or int(key["Root"]) != HKCU:
                found.append(f"ICE38: component {component['Component']} installs into the user's profile "
                             "without a value of HKCU as its key path")
    return found


def ice43(t):
    found = []
    components = {row["Component"]: row for row in rows(t, "Component")}
    features = {row["Feature"] for row in rows(t, "Feature")}
    for shortcut in rows(t, "Shortcut"):
        if shortcut["Target"] in features:
            continue  # advertised
        key = registry_key_path(t, components[shortcut["Component_"]])
        if key is None or int(key["Root"]) != HKCU:
            found.append(f"ICE43: the shortcut {shortcut['Shortcut']} is not advertised, and its component "
                         f"{shortcut['Component_']} has no value of HKCU as its key path")
    return found


def ice57(t):
    """No component mixes what belongs to the user with what belongs to the
    machine: files in the profile and values of HKCU against values of HKLM
    and files elsewhere."""
    found = []
    for component in rows(t, "Component"):
        name = component["Component"]
        user = machine = False
        if any(row["Component_"] == name for row in rows(t, "File")):
            user, machine = user or in_profile(t, component["Directory_"]), \
                machine or not in_profile(t, component["Directory_"])
        for row in rows(t, "Registry"):
            if row["Component_"] == name:
                user, machine = user or int(row["Root"]) == HKCU, machine or int(row["Root"]) == HKLM
        if user and machine:
            found.append(f"ICE57: component {name} holds both the user's and the machine's data")
    return found


def ice60(t):
    return [f"ICE60: the versioned file {row['File']} has no language"
            for row in rows(t, "File") if row["Version"] and row["Version"][0].isdigit() and not row["Language"]]


def ice61(t):
    secure = set(properties(t).get("SecureCustomProperties", "").split(";"))
    found = []
    for row in rows(t, "Upgrade"):
        prop = row["ActionProperty"]
        if prop != prop.upper() or prop not in secure:
            found.append(f"ICE61: the Upgrade table's {prop} is not an upper-case property in SecureCustomProperties")
    return found


def ice63(t):
    """RemoveExistingProducts between InstallValidate and InstallInitialize,
    right after InstallInitialize, after InstallExecute, or after
    InstallFinalize."""
    numbers = sequence(t, "InstallExecuteSequence")
    if "RemoveExistingProducts" not in numbers:
        return []
    at, start, end = numbers["RemoveExistingProducts"], numbers["InstallInitialize"], numbers["InstallFinalize"]
    first_after_start = min((n for a, n in numbers.items() if n > start and a != "RemoveExistingProducts"), default=end)
    execute = numbers.get("InstallExecute", numbers.get("InstallExecuteAgain"))
    if (numbers["InstallValidate"] < at < start or start < at < first_after_start
            or (execute is not None and execute < at < end) or at > end):
        return []
    return [f"ICE63: RemoveExistingProducts ({at}) is in none of its allowed places"]


def ice64(t):
    removed = {row["DirProperty"] for row in rows(t, "RemoveFile") if not row["FileName"]}
    return [f"ICE64: the folder {row['Directory']} is in the user's profile and not in the RemoveFile table"
            for row in rows(t, "Directory")
            if row["Directory"] not in PROFILE_FOLDERS and in_profile(t, row["Directory"])
            and row["Directory"] not in removed]


def ice69(t):
    files = {row["File"]: row["Component_"] for row in rows(t, "File")}
    found = []
    for shortcut in rows(t, "Shortcut"):
        target = shortcut["Target"]
        if target.startswith("[#") and target.endswith("]") and files.get(target[2:-1]) != shortcut["Component_"]:
            found.append(f"ICE69: the shortcut {shortcut['Shortcut']} starts {target[2:-1]}, a file of another "
                         "component")
    return found


def ice77(t):
    found = []
    for table in ("InstallExecuteSequence", "InstallUISequence"):
        numbers = sequence(t, table)
        for action in rows(t, "CustomAction"):
            name = action["Action"]
            if name in numbers and int(action["Type"]) & IN_SCRIPT and not (
                    numbers.get("InstallInitialize", 10**9) < numbers[name] < numbers.get("InstallFinalize", -1)):
                found.append(f"ICE77: the deferred custom action {name} is outside InstallInitialize..InstallFinalize")
    return found


def ice80(t):
    template = t["_Summary"][0].get("Template", "")
    wide = template.split(";")[0] in ("x64", "Intel64", "Arm64")
    return [f"ICE80: component {row['Component']} is {'32' if wide else '64'}-bit in a {template} package"
            for row in rows(t, "Component") if bool(int(row["Attributes"]) & COMPONENT_64BIT) != wide]


def ice82(t):
    found = []
    for table in ("InstallExecuteSequence", "InstallUISequence"):
        numbers = sequence(t, table)
        for action, number in numbers.items():
            others = [other for other, n in numbers.items() if n == number and other != action]
            if others and action < min(others):
                found.append(f"ICE82: {table}: {action} and {', '.join(others)} share the number {number}")
    return found


def ice91(t):
    """Kept on purpose as a warning: files in the user's profile stay the
    user's even when installed for all users. It holds while the package can
    be installed per user only: no ALLUSERS, no per-machine choice."""
    values = properties(t)
    if "ALLUSERS" in values or "MSIINSTALLPERUSER" in values:
        return ["ICE91: the package may be installed for all users, and installs files into the user's profile"]
    return []


def ice105(t):
    found = [f"ICE105: the custom action {row['Action']} runs elevated" for row in rows(t, "CustomAction")
             if int(row["Type"]) & NO_IMPERSONATE]
    found += [f"ICE105: the Directory table names the machine's {row['Directory']}" for row in rows(t, "Directory")
              if row["Directory"] in SYSTEM_FOLDERS]
    found += [f"ICE105: the Registry table writes {row['Registry']} under HKEY_LOCAL_MACHINE"
              for row in rows(t, "Registry") if int(row["Root"]) == HKLM]
    found += [f"ICE105: the package installs into {name}" for name in ("ServiceInstall", "ODBCDataSource")
              if rows(t, name)]
    return found


RULES = {function.__name__.upper(): function for function in (
    ice08, ice18, ice21, ice27, ice38, ice43, ice57, ice60, ice61, ice63, ice64, ice69, ice77, ice80, ice82, ice91,
    ice105)}
