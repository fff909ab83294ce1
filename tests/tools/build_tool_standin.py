#!/usr/bin/python3
"""A stand-in for cmake and ctest (by the name it is started under), for the
test of tools/test: each step of a preset ends as STANDIN_PLAN says, a JSON
object {"PRESET": {"STEP": "ok" | "fail" | "skip" | "disabled" | "signal"}}; "ok" for any
step not named; "skip-unrecorded" skips as "skip" does, writing no JUnit file. Its output is CTest's and Ninja's as they write it; as ctest,
given --output-junit FILE, it writes its results there as CTest does, "skip"
with a skipped test's output as GoogleTest writes it."""

import json
import os
import signal
import sys
from xml.sax.saxutils import escape

name = os.path.basename(sys.argv[0])
args = sys.argv[1:]
preset = args[args.index("--preset") + 1]
step = "test" if name == "ctest" else ("build" if "--build" in args else "configure")
how = json.loads(os.environ.get("STANDIN_PLAN", "{}")).get(preset, {}).get(step, "ok")
recorded = how != "skip-unrecorded"
how = "skip" if how == "skip-unrecorded" else how
if how == "signal":
    print(f"{step} of {preset} is about to be killed", flush=True)
    os.kill(os.getpid(), signal.SIGKILL)
if step == "configure":
    print(f"Preset CMake variables:\n\n-- Configuring done\n-- Generating done\n-- Build files have been written to: build/{preset}")
elif step == "build":
    print("[1/3] Building CXX object a.o\n[2/3] Building CXX object b.o")
    if how == "fail":
        print("FAILED: b.o\n/src/b.cpp:3:1: error: expected ';' before '}' token\nninja: build stopped: subcommand failed.")
        sys.exit(1)
    print("[3/3] Linking CXX executable a")
else:
    lines = ["Test project build/" + preset, "    Start 1: a.Passes", "    Start 2: b.Skips", "    Start 3: c.Fails",
             "1/3 Test #1: a.Passes .........................   Passed    0.01 sec"]
    if how == "fail":
        lines += ["2/3 Test #2: b.Skips ..........................   Passed    0.01 sec",
                  "3/3 Test #3: c.Fails ..........................***Failed    0.01 sec", "line one",
                  "the reason it failed", "", "", "67% tests passed, 1 tests failed out of 3", "",
                  "The following tests FAILED:", "\t  3 - c.Fails (Failed)", "Errors while running CTest"]
    elif how == "disabled":
        lines += ["2/3 Test #2: b.Skips ..........................***Not Run (Disabled)   0.00 sec",
                  "3/3 Test #3: c.Fails ..........................   Passed    0.01 sec", "",
                  "100% tests passed, 0 tests failed out of 2", "", "The following tests did not run:",
                  "\t  2 - b.Skips (Disabled)"]
    elif how == "disabled":
        lines += ["2/3 Test #2: b.Skips ..........................***Not Run (Disabled)   0.00 sec",
                  "3/3 Test #3: c.Fails ..........................   Passed    0.01 sec", "",
                  "100% tests passed, 0 tests failed out of 2", "", "The following tests did not run:",
                  "\t  2 - b.Skips (Disabled)"]
    elif how == "skip":
        lines += ["2/3 Test #2: b.Skips ..........................***Skipped   0.01 sec",
                  "3/3 Test #3: c.Fails ..........................   Passed    0.01 sec", "",
                  "100% tests passed, 0 tests failed out of 3", "", "The following tests did not run:",
                  "\t  2 - b.Skips (Skipped)"]
    else:
        lines += ["2/3 Test #2: b.Skips ..........................   Passed    0.01 sec",
                  "3/3 Test #3: c.Fails ..........................   Passed    0.01 sec", "",
                  "100% tests passed, 0 tests failed out of 3"]
    print("\n".join(lines))
    if "--output-junit" in args and recorded:
        outcomes = [("a.Passes", "run", ""), ("b.Skips", "run", ""), ("c.Fails", "run", "")]
        if how == "fail":
            outcomes[2] = ("c.Fails", "fail", "line one\nthe reason it failed\n")
        elif how == "skip":
            outcomes[1] = ("b.Skips", "notrun", "Note: Google Test filter = b.Skips\n[ RUN      ] b.Skips\n"
                           "/src/b_test.cpp:9: Skipped\nthe system does not <tell> & so\nit cannot be seen\n\n"
                           "[  SKIPPED ] b.Skips (0 ms)\n")
        cases = []
        for test, status, output in outcomes:
            mark = {"notrun": '\n\t\t<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>',
                    "fail": '\n\t\t<failure message=""/>'}.get(status, "")
            cases.append(f'\t<testcase name="{test}" classname="{test}" time="0.01" status="{status}">{mark}\n'
                         f'\t\t<system-out>{escape(output)}</system-out>\n\t</testcase>')
        with open(args[args.index("--output-junit") + 1], "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)" tests="3">\n' +
                    "\n".join(cases) + "\n</testsuite>\n")
    sys.exit(8 if how == "fail" else 0)
