#!/usr/bin/python3
"""The packages build bit for bit: CPack's packages of the build in BUILD_DIR,
and those of a second build of the same source, configured as that one, in
another folder and at a later time, are byte-identical. Where they differ,
diffoscope (when installed) says where.

    reproducible_test.py BUILD_DIR WORK_DIR SOURCE_DIR PROJECT_VERSION"""

import os
import re
import shutil
import subprocess
import sys
import unittest

# The helper modules are imported from the source tree: no __pycache__ there.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from packages import BUILD_DIR, SOURCE_DIR, WORK_DIR, main, read  # noqa: E402

# The settings of the first build that the second takes over.
CACHE_SETTINGS = ("CMAKE_BUILD_TYPE", "CMAKE_TOOLCHAIN_FILE", "CMAKE_CXX_COMPILER", "CMAKE_CXX_FLAGS",
                  "CMAKE_UNITY_BUILD", "MORVANE_PACKAGE_MAINTAINER", "MORVANE_SANITIZERS")


def cache_settings(build_dir):
    found = {}
    with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
        for line in f:
            match = re.match(r"^([A-Z_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if match and match[1] in CACHE_SETTINGS:
                found[match[1]] = match[2]
    return found


def make_packages(build_dir, into):
    os.makedirs(into)
    subprocess.run([shutil.which("cpack"), "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", into],
                   check=True, stdout=subprocess.DEVNULL)
    # The packages; not the description of the build that CPack's External
    # generator leaves beside them, which names the build folder.
    return sorted(name for name in os.listdir(into) if os.path.isfile(os.path.join(into, name))
                  and not name.endswith(".json"))


class Reproducible(unittest.TestCase):
    def test_a_second_build_elsewhere_packs_the_same_bytes(self):
        shutil.rmtree(WORK_DIR, ignore_errors=True)
        first = make_packages(BUILD_DIR, os.path.join(WORK_DIR, "first"))
        self.assertTrue(first)
        # A folder of another name and length: no build path may show.
        again = os.path.join(WORK_DIR, "a", "second", "build-folder")
        cmake = shutil.which("cmake")
        settings = [f"-D{name}={value}" for name, value in cache_settings(BUILD_DIR).items()]
        subprocess.run([cmake, "-S", SOURCE_DIR, "-B", again, "-G", "Ninja", "-DMORVANE_TESTS=OFF",
                        "-DMORVANE_BENCH=OFF", *settings], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([cmake, "--build", again], check=True, stdout=subprocess.DEVNULL)
        second = make_packages(again, os.path.join(WORK_DIR, "second"))
        self.assertEqual(first, second)
        for name in first:
            with self.subTest(name):
                a, b = (os.path.join(WORK_DIR, folder, name) for folder in ("first", "second"))
                if read(a) != read(b):
                    self.fail(f"{name} differs between the two builds\n{self.differences(a, b)}")

    @staticmethod
    def differences(a, b):
        diffoscope = shutil.which("diffoscope")
        if not diffoscope:
            return "(diffoscope, from Debian's diffoscope-minimal, would say where)"
        report = subprocess.run([diffoscope, "--text", "-", a, b], capture_output=True, text=True).stdout
        lines = report.splitlines()
        return "\n".join(lines[:200] + ([f"... {len(lines) - 200} lines more"] if len(lines) > 200 else []))


if __name__ == "__main__":
    main(Reproducible)
