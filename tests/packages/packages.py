#!/usr/bin/python3
"""What the package tests share: the arguments they are run with, the built
tree they package and CPack, which makes the package into a fresh folder.

    deb_test.py|zip_test.py|reproducible_test.py BUILD_DIR WORK_DIR SOURCE_DIR PROJECT_VERSION [TEST...]
    msi_test.py BUILD_DIR WORK_DIR SOURCE_DIR PROJECT_VERSION PACKAGE_PROBE PACKAGES_DIR [TEST...]

Each makes its package from the build in BUILD_DIR into WORK_DIR and checks it;
TEST... (by hand) runs only the tests of these names. The helper modules, this
one, resource_formats and tests/support's, are imported from the source tree:
no __pycache__ there (each test sets sys.dont_write_bytecode before its first
import of them)."""

import glob
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

BUILD_DIR, WORK_DIR, SOURCE_DIR, VERSION = sys.argv[1:5]
# The Windows packages' kind: win32 (the 32-bit build, tested under 32-bit Wine)
# or win64 (the 64-bit build, under 64-bit Wine).
ARCH = os.environ.get("MORVANE_PACKAGE_ARCH", "win32")
RESOURCES = os.path.join(SOURCE_DIR, "resources")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_package(generator, extension, env=None):
    """Runs CPack into a fresh folder; the package files it made there."""
    shutil.rmtree(WORK_DIR, ignore_errors=True)
    os.makedirs(WORK_DIR)
    cpack = shutil.which("cpack")
    subprocess.run([cpack, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-G", generator,
                    "-B", WORK_DIR], check=True, stdout=subprocess.DEVNULL, env=env)
    return glob.glob(os.path.join(WORK_DIR, "*" + extension))



def main(tests, arguments=4):
    """Runs the test case tests, or by hand only the tests named after its
    arguments (the first ARGUMENTS after the program's name)."""
    names = [f"{tests.__name__}.{name}" for name in sys.argv[1 + arguments:]] or [tests.__name__]
    unittest.main(module="__main__", argv=[sys.argv[0], "-v", *names])
