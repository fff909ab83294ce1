#!/usr/bin/python3
"""No test switch in a program that ships: the names that the *_testing.h
headers under platform/ declare (a namespace FooTesting, a class TFooTesting)
are in none of the programs' symbols, and each is in the symbols of a test
program that uses it, so that the check is seen to find them where they are.

    symbols_test.py NM SOURCE_DIR --programs EXE... --tests EXE... [--without FOLDER...]

NM lists an executable's symbols (nm, or the cross tool chain's); FOLDER is a
folder under platform/ that this build does not compile (the other backend)."""

import argparse
import os
import re
import subprocess
import sys

SWITCH = re.compile(r"^\s*(?:namespace|class)\s+(T?\w+Testing)\b", re.M)
# Every program has the parallel loop: a program whose symbols are not read
# (stripped, or a tool that prints nothing) would pass on nothing.
ALWAYS_THERE = "TParallel::For"


def switches(source_dir, without):
    names = {}
    for folder, _, files in os.walk(os.path.join(source_dir, "platform")):
        rel = os.path.relpath(folder, source_dir)
        if any(rel == w or rel.startswith(w + os.sep) for w in without):
            continue
        for name in files:
            if name.endswith("_testing.h"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    for found in SWITCH.findall(f.read()):
                        names[found] = os.path.join(rel, name)
    return names


def symbols(nm, executable):
    done = subprocess.run([nm, "-C", "--defined-only", executable], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{nm} failed on {executable}: {done.stderr.strip()}")
    # "ADDRESS TYPE NAME": the name, which may hold spaces.
    return [line.split(" ", 2)[2] for line in done.stdout.splitlines() if line.count(" ") >= 2]


def mentions(names_in, switch):
    pattern = re.compile(rf"\b{re.escape(switch)}\b")
    return [s for s in names_in if pattern.search(s)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("nm")
    parser.add_argument("source_dir")
    parser.add_argument("--programs", nargs="+", required=True)
    parser.add_argument("--tests", nargs="+", required=True)
    parser.add_argument("--without", nargs="*", default=[])
    args = parser.parse_args()

    found = switches(args.source_dir, args.without)
    failures = []
    if not found:
        failures.append("no test switch found in platform/*_testing.h: the pattern or the folder is wrong")
    for program in args.programs:
        names = symbols(args.nm, program)
        if not any(ALWAYS_THERE in s for s in names):
            failures.append(f"{program}: no {ALWAYS_THERE} among its {len(names)} symbols: they were not read")
        for switch, header in sorted(found.items()):
            shipped = mentions(names, switch)
            if shipped:
                failures.append(f"{program} holds {switch} ({header}), which only tests may link:\n    " +
                                "\n    ".join(shipped[:10]))
    test_names = [s for test in args.tests for s in symbols(args.nm, test)]
    for switch, header in sorted(found.items()):
        if not mentions(test_names, switch):
            failures.append(f"{switch} ({header}) is in none of the test programs: the check would not see it")
    if failures:
        print("\n".join(failures))
        return 1
    print(f"symbols: {len(found)} test switches ({', '.join(sorted(found))}) in none of "
          f"{len(args.programs)} program(s), each in the tests")
    return 0


if __name__ == "__main__":
    sys.exit(main())
