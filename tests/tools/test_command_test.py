#!/usr/bin/python3
"""The test command (tools/test_command.py) with a stand-in for cmake
and ctest (build_tool_standin.py): what it says of passed, failed, skipped and
killed steps, and what it keeps; and tools/with-display's exit status.

    test_command_test.py SOURCE_DIR WORK_DIR [TEST...]"""

import json
import os
import shutil
import subprocess
import sys
import unittest

SOURCE_DIR, WORK_DIR = (os.path.abspath(a) for a in sys.argv[1:3])
del sys.argv[1:3]
RUNNER = os.path.join(SOURCE_DIR, "tools", "test_command.py")
STANDIN = os.path.join(SOURCE_DIR, "tests", "tools", "build_tool_standin.py")


def shown(path):
    """A path as tools/test names it: from the top of the tree where it is inside."""
    rel = os.path.relpath(path, SOURCE_DIR)
    return path if rel.startswith("..") else rel


class TestCommand(unittest.TestCase):
    def setUp(self):
        self.work = os.path.join(WORK_DIR, self.id().rsplit(".", 1)[1])
        shutil.rmtree(self.work, ignore_errors=True)
        self.bin = os.path.join(self.work, "bin")
        self.logs = os.path.join(self.work, "logs")
        os.makedirs(self.bin)
        for name in ("cmake", "ctest"):
            os.symlink(STANDIN, os.path.join(self.bin, name))

    def run_command(self, plan, presets=("linux", "linux-asan")):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], STANDIN_PLAN=json.dumps(plan))
        done = subprocess.run([sys.executable, "-B", RUNNER, "test", "--logs", self.logs, *presets], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout + done.stderr

    def summary_line(self, output, preset):
        summary = output[output.index("=== summary"):]
        return next(line for line in summary.splitlines() if line.startswith(preset + ":"))

    def test_a_pass_shows_only_progress_and_the_summary_and_keeps_the_times(self):
        status, output = self.run_command({})
        self.assertEqual(0, status, output)
        self.assertIn("no estimate yet", output)
        for preset, index in (("linux", "[1/2]"), ("linux-asan", "[2/2]")):
            for step in ("configure", "build", "test"):
                self.assertIn(f"{index} {preset}: {step} ended after", output)
            line = self.summary_line(output, preset)
            self.assertIn("3 of 3 tests passed", line)
            self.assertIn(shown(os.path.join(self.logs, preset + ".log")), line)
        # The steps' own output is in the logs only.
        self.assertNotIn("Start 1: a.Passes", output)
        with open(os.path.join(self.logs, "linux.log")) as f:
            self.assertIn("Start 1: a.Passes", f.read())
        with open(os.path.join(self.logs, "times.json")) as f:
            self.assertEqual({"configure", "build", "test"}, set(json.load(f)["linux-asan"]))
        status, output = self.run_command({})
        self.assertEqual(0, status, output)
        self.assertRegex(output, r"about \d+:\d\d as the last run took")
        self.assertRegex(output, r"\(about \d+:\d\d left\)")

    def test_a_failing_test_is_named_with_its_log_and_the_lines_around_it(self):
        status, output = self.run_command({"linux-asan": {"test": "fail"}})
        self.assertEqual(1, status, output)
        self.assertIn("[2/2] linux-asan: test failed (exit status 8)", output)
        self.assertNotIn("linux-asan: test ended", output)
        self.assertIn("1 failed", self.summary_line(output, "linux-asan"))
        self.assertIn("3 of 3 tests passed", self.summary_line(output, "linux"))
        report = output[output.index("=== linux-asan: test failed"):]
        self.assertIn(shown(os.path.join(self.logs, "linux-asan.log")), report.splitlines()[0])
        self.assertIn("failing tests: c.Fails (Failed)", report)
        self.assertIn("the reason it failed", report)

    def test_a_failed_build_says_so_with_the_error_and_runs_no_test(self):
        status, output = self.run_command({"linux": {"build": "fail"}})
        self.assertEqual(1, status, output)
        self.assertIn("[1/2] linux: build failed (exit status 1)", output)
        self.assertNotIn("linux: test started", output)
        self.assertIn("build failed, no test result", self.summary_line(output, "linux"))
        self.assertIn("error: expected ';' before '}' token", output)
        # The other preset still runs.
        self.assertIn("[2/2] linux-asan: test ended", output)

    def test_skipped_tests_are_named_in_the_summary(self):
        status, output = self.run_command({"linux": {"test": "skip"}})
        self.assertEqual(0, status, output)
        line = self.summary_line(output, "linux")
        self.assertIn("2 of 3 tests passed", line)
        self.assertIn("1 skipped: b.Skips", line)

    def test_a_step_killed_by_a_signal_is_a_failure(self):
        for step in ("configure", "test"):
            with self.subTest(step=step):
                status, output = self.run_command({"linux-asan": {step: "signal"}})
                self.assertEqual(1, status, output)
                self.assertIn(f"linux-asan: {step} failed (exit status 137)", output)
                self.assertIn(f"{step} ended by signal 9", self.summary_line(output, "linux-asan"))
                self.assertIn("=== summary: FAILED", output)

    def test_a_step_that_cannot_start_is_a_failure(self):
        os.remove(os.path.join(self.bin, "ctest"))
        # Only the stand-in's cmake, and no ctest anywhere on the way.
        env = dict(os.environ, PATH=self.bin, STANDIN_PLAN="{}")
        done = subprocess.run([sys.executable, "-B", RUNNER, "test", "--logs", self.logs, "linux"], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(1, done.returncode, done.stdout + done.stderr)
        self.assertIn("[1/1] linux: test failed (exit status 127)", done.stdout)
        self.assertIn("=== summary: FAILED", done.stdout)


class WithDisplay(unittest.TestCase):
    """tools/with-display ends with the command's status, as a shell gives it."""

    def test_ends_with_the_commands_status(self):
        cases = [
            ("a command that succeeds", ["true"], 0),
            ("one that fails", ["sh", "-c", "exit 3"], 3),
            ("one killed by SIGTERM: 128 + 15", ["sh", "-c", 'kill -TERM "$$"'], 143),
            ("one that sees the display", ["sh", "-c", 'case "$DISPLAY" in :[0-9]*) exit 0;; esac; exit 1'], 0),
            ("no command: the usage", [], 2),
        ]
        for name, command, expected in cases:
            with self.subTest(name):
                done = subprocess.run([os.path.join(SOURCE_DIR, "tools", "with-display"), *command],
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
                self.assertEqual(expected, done.returncode, done.stderr)


if __name__ == "__main__":
    unittest.main()
