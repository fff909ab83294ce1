#!/usr/bin/python3
"""Builds the Windows Installer package from the staged files with wixl, so
that the same files, version and architecture give the same bytes.

    make_msi.py WXS FILES_DIR ICON VERSION ARCH OUTPUT

FILES_DIR holds Morvane.exe and README.txt; ARCH is win32 or win64. The
package's times are SOURCE_DATE_EPOCH (the time of the commit, which CPack
sets): the files' times in the cabinet and the summary's creation and save
times. The product code follows from the version and the architecture, and
the package code from the package's bytes. Debian's interpreter, its standard
library and python3-olefile only."""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid

import olefile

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


def main(wxs, files_dir, icon, version, arch, output):
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    product_code = uuid.uuid5(UPGRADE_CODE, f"product {version} {arch}")
    with tempfile.TemporaryDirectory() as work:
        # Copies with the commit's time: the cabinet keeps each file's time.
        for name, source in (("Morvane.exe", os.path.join(files_dir, "Morvane.exe")),
                             ("README.txt", os.path.join(files_dir, "README.txt")), ("morvane.ico", icon)):
            shutil.copyfile(source, os.path.join(work, name))
            os.utime(os.path.join(work, name), (epoch, epoch))
        built = os.path.join(work, "package.msi")
        subprocess.run(["wixl", "-a", "x64" if arch == "win64" else "x86",
                        "-D", f"Version={version}", "-D", f"NextVersion={next_version(version)}",
                        "-D", f"Arch={'x64' if arch == 'win64' else 'x86'}",
                        "-D", f"ProductCode={{{str(product_code).upper()}}}",
                        "-D", "Files=.", "-D", "Resources=.", "-o", built, os.path.abspath(wxs)],
                       cwd=work, check=True)
        # The package code names these bytes: derived from them with the code left out.
        rewrite_summary(built, epoch, NO_CODE)
        digest = hashlib.sha256(open(built, "rb").read()).hexdigest()
        rewrite_summary(built, epoch, "{" + str(uuid.uuid5(UPGRADE_CODE, f"package {digest}")).upper() + "}")
        shutil.copyfile(built, output)


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    main(*sys.argv[1:])
