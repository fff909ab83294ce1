#!/usr/bin/python3
"""A stand-in for cmake and ctest (by the name it is started under), for the
test of tools/test: each step of a preset ends as STANDIN_PLAN says, a JSON
object {"PRESET": {"STEP": "ok" | "fail" | "skip" | "signal"}}; "ok" for any
step not named. Its output is CTest's and Ninja's as they write it."""

import json
import os
import signal
import sys

name = os.path.basename(sys.argv[0])
args = sys.argv[1:]
preset = args[args.index("--preset") + 1]
step = "test" if name == "ctest" else ("build" if "--build" in args else "configure")
how = json.loads(os.environ.get("STANDIN_PLAN", "{}")).get(preset, {}).get(step, "ok")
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
    elif how == "skip":
        lines += ["2/3 Test #2: b.Skips ..........................***Skipped   0.01 sec", "skipping",
                  "3/3 Test #3: c.Fails ..........................   Passed    0.01 sec", "",
                  "100% tests passed, 0 tests failed out of 3", "", "The following tests did not run:",
                  "\t  2 - b.Skips (Skipped)"]
    else:
        lines += ["2/3 Test #2: b.Skips ..........................   Passed    0.01 sec",
                  "3/3 Test #3: c.Fails ..........................   Passed    0.01 sec", "",
                  "100% tests passed, 0 tests failed out of 3"]
    print("\n".join(lines))
    sys.exit(8 if how == "fail" else 0)
