#!/usr/bin/python3
"""Builds the Windows Installer package from the staged files with wixl, so
that the same files, version and architecture give the same bytes.

    make_msi.py WXS FILES_DIR ICON CHECKS_DLL VERSION ARCH OUTPUT

FILES_DIR holds Morvane.exe and README.txt; CHECKS_DLL is the custom actions'
DLL (folder_checks.cpp); ARCH is win32 or win64. What wixl cannot express is
set on the package it built, with msibuild: the executable's version and
language in the File table, read from its own version block, and no file hash
for it (a versioned file has none), and the dialogs of msi_ui.py (beside this
script). The package's times are
SOURCE_DATE_EPOCH (the time of the commit, which CPack sets): the files' times
in the cabinet and the summary's creation and save times. The product code
follows from the version and the architecture, and the package code from the
package's bytes. Debian's interpreter, its standard library and
python3-olefile only."""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid

import olefile

# Every version and both architectures share it: each replaces the other. The
# one place it is written; the WiX source and the tests take it from here.
UPGRADE_CODE = uuid.UUID("FE009D52-225B-4B88-900A-0B8852BE336E")
SUMMARY = "\x05SummaryInformation"
# The summary's properties that wixl fills from the clock and a random source.
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
NO_CODE = "{00000000-0000-0000-0000-000000000000}"


def next_version(version):
    """The version after this one: Windows Installer compares the first three
    fields, so "at most 1.0.0" is "below 1.0.1"."""
    major, minor, build = (int(part) for part in version.split(".")[:3])
    return f"{major}.{minor}.{build + 1}"


def summary_values(stream):
    """Each property of the summary stream: {pid: (type, offset of its value)}."""
    (section,) = struct.unpack_from("<I", stream, 44)
    _, count = struct.unpack_from("<II", stream, section)
    found = {}
    for index in range(count):
        pid, offset = struct.unpack_from("<II", stream, section + 8 + 8 * index)
        (kind,) = struct.unpack_from("<I", stream, section + offset)
        found[pid] = (kind & 0xFFFF, section + offset + 4)
    return found


def set_summary(stream, epoch, package_code):
    """The stream with its times set to epoch and its revision number (the
    package code) to package_code, in place: the sizes stay."""
    data = bytearray(stream)
    values = summary_values(data)
    filetime = (epoch + 11644473600) * 10_000_000
    for pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM):
        kind, offset = values[pid]
        if kind != VT_FILETIME:
            raise ValueError(f"summary property {pid} is not a time")
        struct.pack_into("<Q", data, offset, filetime)
    kind, offset = values[PID_REVNUMBER]
    (length,) = struct.unpack_from("<I", data, offset)
    code = package_code.encode("ascii") + b"\0"
    if kind != VT_LPSTR or length != len(code):
        raise ValueError("the summary's revision number is not a GUID")
    data[offset + 4:offset + 4 + length] = code
    return bytes(data)


def rewrite_summary(path, epoch, package_code):
    with olefile.OleFileIO(path, write_mode=True) as ole:
        ole.write_stream(SUMMARY, set_summary(ole.openstream(SUMMARY).read(), epoch, package_code))


def version_block(image):
    """The file version (a.b.c.d) and the language (a decimal LANGID) of a PE
    image's version block, as the File table takes them: VS_VERSIONINFO's
    fixed part and its VarFileInfo\\Translation."""
    key = "VS_VERSION_INFO\0".encode("utf-16-le")
    at = image.find(key) - 6
    if at < 0:
        raise ValueError("the executable has no version block")

    def node(offset):
        """(key, value, children' offsets) of the version node at offset."""
        length, value_length, value_type = struct.unpack_from("<HHH", image, offset)
        end = image.index(b"\0\0", offset + 6)
        while (end - offset - 6) % 2:
            end = image.index(b"\0\0", end + 1)
        name = image[offset + 6:end].decode("utf-16-le")
        start = (end + 2 + 3) & ~3
        size = value_length * (2 if value_type == 1 else 1)
        value = image[start:start + size]
        children, child = [], (start + size + 3) & ~3
        while child < offset + length:
            children.append(child)
            child = (child + struct.unpack_from("<H", image, child)[0] + 3) & ~3
        return name, value, children

    _, fixed, children = node(at)
    signature, _, version_ms, version_ls = struct.unpack_from("<4I", fixed)
    if signature != 0xFEEF04BD:
        raise ValueError("the version block has no VS_FIXEDFILEINFO")
    version = f"{version_ms >> 16}.{version_ms & 0xFFFF}.{version_ls >> 16}.{version_ls & 0xFFFF}"
    languages = []
    for child in children:
        name, _, variables = node(child)
        if name == "VarFileInfo":
            for variable in variables:
                name, value, _ = node(variable)
                if name == "Translation":
                    languages += [str(pair & 0xFFFF) for pair in struct.unpack_from(f"<{len(value) // 4}I", value)]
    if not languages:
        raise ValueError("the version block names no language")
    return version, ",".join(languages)


def msibuild(msi, *queries):
    for query in queries:
        subprocess.run(["msibuild", msi, "-q", query], check=True)


def version_the_executable(msi, image):
    """Morvane.exe versioned for Windows Installer from its own version block,
    which wixl leaves out: its File row with the version and language, and no
    MsiFileHash row, a table for unversioned files only."""
    version, language = version_block(image)
    msibuild(msi, f"UPDATE `File` SET `Version` = '{version}', `Language` = '{language}' WHERE `File` = 'Morvane.exe'",
             "DELETE FROM `MsiFileHash` WHERE `File_` = 'Morvane.exe'")


def add_refusal(msi):
    """The refusal of a folder that CheckFolder found wanting: an error (custom
    action type 19) with its message, MORVANE_REFUSAL, in the execute sequence
    after CheckFolder (1010) and before anything is written. wixl has no
    CustomAction/@Error."""
    msibuild(msi, "INSERT INTO `CustomAction` (`Action`, `Type`, `Target`) VALUES ('RefuseFolder', 19, '[MORVANE_REFUSAL]')",
             "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) "
             "VALUES ('RefuseFolder', 'MORVANE_REFUSAL', 1020)")


def main(wxs, files_dir, icon, checks_dll, version, arch, output):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    product_code = uuid.uuid5(UPGRADE_CODE, f"product {version} {arch}")
    with tempfile.TemporaryDirectory() as work:
        # Copies with the commit's time: the cabinet keeps each file's time.
        for name, source in (("Morvane.exe", os.path.join(files_dir, "Morvane.exe")),
                             ("README.txt", os.path.join(files_dir, "README.txt")), ("morvane.ico", icon),
                             ("folder_checks.dll", checks_dll)):
            shutil.copyfile(source, os.path.join(work, name))
            os.utime(os.path.join(work, name), (epoch, epoch))
        built = os.path.join(work, "package.msi")
        upgrade_code = "{" + str(UPGRADE_CODE).upper() + "}"
        subprocess.run(["wixl", "-a", "x64" if arch == "win64" else "x86",
                        "-D", f"Version={version}", "-D", f"NextVersion={next_version(version)}",
                        "-D", f"Arch={'x64' if arch == 'win64' else 'x86'}", "-D", f"UpgradeCode={upgrade_code}",
                        "-D", f"ProductCode={{{str(product_code).upper()}}}",
                        "-D", "Files=.", "-o", built, os.path.abspath(wxs)],
                       cwd=work, check=True)
        # What wixl cannot express, on the package it built; tables added by
        # another step go here too, before the summary is set.
        version_the_executable(built, open(os.path.join(work, "Morvane.exe"), "rb").read())
        add_refusal(built)
        # Its dialogs (msi_ui.py, beside this script): wixl writes no UI tables.
        sys.dont_write_bytecode = True
        import msi_ui
        msi_ui.add_ui(built)
        # The package code names these bytes: derived from them with the code left out.
        rewrite_summary(built, epoch, NO_CODE)
        digest = hashlib.sha256(open(built, "rb").read()).hexdigest()
        rewrite_summary(built, epoch, "{" + str(uuid.uuid5(UPGRADE_CODE, f"package {digest}")).upper() + "}")
        shutil.copyfile(built, output)


if __name__ == "__main__":
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    main(*sys.argv[1:])
