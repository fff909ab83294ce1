#!/usr/bin/python3
"""The test command (tools/test_command.py) with a stand-in for cmake
and ctest (build_tool_standin.py): what it says of passed, failed, skipped and
killed steps, and what it keeps; its fuzz step on stand-in fuzz targets; and
tools/with-display's exit status.

    test_command_test.py SOURCE_DIR WORK_DIR [TEST...]"""

import contextlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

import test_command

SOURCE_DIR, WORK_DIR = (os.path.abspath(a) for a in sys.argv[1:3])
del sys.argv[1:3]
RUNNER = os.path.join(SOURCE_DIR, "tools", "test_command.py")
STANDIN = os.path.join(SOURCE_DIR, "tests", "tools", "build_tool_standin.py")


def shown(path):
    """A path as tools/test names it: from the top of the tree where it is inside."""
    rel = os.path.relpath(path, SOURCE_DIR)
    return path if rel.startswith("..") else rel


class ScriptedTestStep(test_command.CommandStep):
    """A test step that writes CTest's lines into its job's log as it starts
    and ends at the runner's second look: the runner says one progress line
    of it in between (with no wait between progress lines)."""

    def __init__(self, lines):
        super().__init__("test", ["ctest"])
        self.lines, self.looks = lines, 0

    def start(self, log, on_start=None):
        with open(log, "a") as f:
            f.write("\n".join(self.lines) + "\n")

    def poll(self):
        self.looks += 1
        if self.looks > 1:
            self.status = 0
        return self.status


def ctest_line(index, total, name, result):
    return f"{index:3}/{total} Test  #{index}: {name} {'.' * (40 - len(name))}{result}    0.01 sec"


class TestCommand(unittest.TestCase):
    def setUp(self):
        self.work = os.path.join(WORK_DIR, self.id().rsplit(".", 1)[1])
        shutil.rmtree(self.work, ignore_errors=True)
        self.bin = os.path.join(self.work, "bin")
        self.logs = os.path.join(self.work, "logs")
        os.makedirs(self.bin)
        for name in ("cmake", "ctest"):
            os.symlink(STANDIN, os.path.join(self.bin, name))

    def run_command(self, plan, presets=("linux", "linux-asan"), last_times=None):
        if last_times is not None:
            os.makedirs(self.logs, exist_ok=True)
            with open(os.path.join(self.logs, "times.json"), "w") as f:
                json.dump(last_times, f)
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

    def test_the_estimate_is_the_last_runs_times_or_a_fresh_clones(self):
        defaults = test_command.DEFAULT_TIMES
        fresh = max(sum(defaults[p].values()) for p in ("linux", "linux-asan"))
        cases = [
            ("a fresh clone: the defaults", None, fresh, "as a first guess (no times of a last run"),
            ("a whole last run", {"linux": {"configure": 60, "build": 300, "test": 240},
                                  "linux-asan": {"configure": 1, "build": 2, "test": 3}}, 600, "as the last run took"),
            ("a last run of one preset: the other's defaults", {"linux": {"configure": 1, "build": 1, "test": 1}},
             sum(defaults["linux-asan"].values()), "as a first guess (some steps without a time of a last run"),
            ("a step that failed last time (no time kept): its default",
             {"linux": {"configure": 1, "build": 1}, "linux-asan": {"configure": 1, "build": 1, "test": 1}},
             2 + defaults["linux"]["test"], "as a first guess (some steps without"),
        ]
        for name, last_times, seconds, wording in cases:
            with self.subTest(name):
                shutil.rmtree(self.logs, ignore_errors=True)
                status, output = self.run_command({}, last_times=last_times)
                self.assertEqual(0, status, output)
                self.assertIn(f"; about {test_command.clock(seconds)} {wording}", output.splitlines()[0])

    def test_each_line_says_how_many_jobs_have_ended_and_the_time_left(self):
        # A failed build ends its job as a last step does.
        for plan in ({}, {"linux": {"build": "fail"}}):
            with self.subTest(plan=plan):
                shutil.rmtree(self.logs, ignore_errors=True)
                _, output = self.run_command(plan, presets=("linux", "linux-asan", "linux-tsan"))
                lines = [l for l in output.splitlines() if l.startswith("tools/test ")]
                ended = 0
                for line in lines:
                    if re.search(r"(: test ended|: \S+ failed \(exit status \d+\)) after", line):
                        ended += 1
                    if ended < 3:
                        self.assertRegex(line, rf"  \({ended} of 3 jobs ended, about \d+:\d\d left\)$")
                    else:
                        self.assertTrue(line.endswith("  (3 of 3 jobs ended)"), line)
                self.assertEqual(3, ended, output)

    def test_the_progress_line_counts_the_tests_passed_skipped_and_failed(self):
        passed = "   Passed"
        cases = [
            ("all passed", [passed] * 3, "3 of 3 tests ended: 3 passed"),
            ("a failure", [passed, "***Failed", passed], "3 of 3 tests ended: 2 passed, 1 failed"),
            ("each way of failing",
             ["***Timeout", "***Exception: SegFault", "***Not Run", "***Failed  Required regular expression not found. "
              "Regex=[ok]"], "4 of 4 tests ended: 0 passed, 4 failed"),
            ("skipped and disabled: neither passed nor failed", [passed, "***Skipped", "***Not Run (Disabled)"],
             "3 of 3 tests ended: 1 passed, 2 skipped"),
            ("partway", ["***Failed", passed], "2 of 5 tests ended: 1 passed, 1 failed"),
        ]
        os.makedirs(self.logs)
        for name, results, expected in cases:
            with self.subTest(name):
                total = int(re.search(r"of (\d+) tests", expected)[1])
                lines = [f"Test project {self.work}"] + [ctest_line(i + 1, total, f"t.Case{i}", result)
                                                         for i, result in enumerate(results)]
                runner = test_command.Runner([], self.logs, 1)
                runner.jobs = [test_command.Job("linux", [ScriptedTestStep(lines)])]
                out = io.StringIO()
                tick, test_command.TICK = test_command.TICK, 0
                try:
                    with contextlib.redirect_stdout(out):
                        runner.run()
                finally:
                    test_command.TICK = tick
                progress = [l for l in out.getvalue().splitlines() if ": test running for " in l]
                self.assertEqual(1, len(progress), out.getvalue())
                self.assertRegex(progress[0], rf"running for \d+:\d\d, {re.escape(expected)}  \(")

    def test_a_skip_reason_is_the_tests_own_message(self):
        cases = [
            ("GoogleTest's message, over lines",
             "Note: Google Test filter = a.B\n[ RUN      ] a.B\n/src/a_test.cpp:80: Skipped\nthe system frees\n"
             "a thread's stack itself\n\n[  SKIPPED ] a.B (0 ms)\n[  PASSED  ] 0 tests.\n",
             "the system frees a thread's stack itself"),
            ("without the scoped traces",
             "/src/a.cpp:80: Skipped\nthe system frees it\nGoogle Test trace:\n/src/a.cpp:78: 0\n"
             "[  SKIPPED ] a.B (3 ms)\n", "the system frees it"),
            ("under Wine, with CR LF", "[ RUN      ] a.B\r\nZ:\\src\\a_test.cpp(80): Skipped\r\nno groups\r\n\r\n"
             "[  SKIPPED ] a.B (0 ms)\r\n", "no groups"),
            ("GoogleTest's skip without a message", "[ RUN      ] a.B\n/src/a.cpp:3: Skipped\n\n[  SKIPPED ] a.B (0 ms)\n",
             ""),
            ("a script's: its last line", "starting a bus\nthe accessibility buses cannot be started\n\n",
             "the accessibility buses cannot be started"),
            ("no output", "", ""),
        ]
        for name, output, reason in cases:
            with self.subTest(name):
                self.assertEqual(reason, test_command.skip_reason(output))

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

    def test_skipped_tests_are_named_in_the_summary_with_their_reasons(self):
        status, output = self.run_command({"linux": {"test": "skip"}})
        self.assertEqual(0, status, output)
        line = self.summary_line(output, "linux")
        self.assertIn("2 of 3 tests passed", line)
        self.assertIn("1 skipped: b.Skips (the system does not <tell> & so it cannot be seen)", line)
        # A last run's results are not this one's: a run whose ctest wrote no
        # JUnit file has no reasons.
        _, output = self.run_command({"linux": {"test": "skip-unrecorded"}}, presets=("linux",))
        self.assertIn("1 skipped: b.Skips (no reason recorded)", self.summary_line(output, "linux"))

    def test_a_disabled_test_is_neither_skipped_nor_counted(self):
        # CTest's count leaves a disabled test out; its "did not run" list has it.
        status, output = self.run_command({"linux": {"test": "disabled"}}, presets=("linux",))
        self.assertEqual(0, status, output)
        line = self.summary_line(output, "linux")
        self.assertIn("2 of 2 tests passed, 1 disabled: b.Skips, ", line)
        self.assertNotIn(" skipped: ", line)

    def test_the_summary_gives_each_steps_time_and_their_sum(self):
        _, output = self.run_command({"linux": {"build": "fail"}})
        step = r"\d+:\d\d"
        self.assertRegex(self.summary_line(output, "linux"), rf", configure {step} \+ build {step} = {step}, ")
        self.assertRegex(self.summary_line(output, "linux-asan"),
                         rf", configure {step} \+ build {step} \+ test {step} = {step}, ")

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


# Stand-ins for libFuzzer programs: each writes into the corpus it is given
# (which must be a copy), prints libFuzzer's closing figures, and ends as its
# kind says: "ok" finds nothing, "crash" saves an input and exits 1, "quiet"
# saves an input and still exits 0.
FUZZ_STANDIN = r"""#!/bin/sh
corpus=$1
for a; do case $a in -artifact_prefix=*) prefix=${a#-artifact_prefix=};; esac; done
touch "$corpus/grown"
echo "#1234 DONE   cov: 17 ft: 30 corp: 4/40b lim: 4 exec/s: 600 rss: 30Mb"
echo "stat::average_exec_per_sec:     600"
case KIND in
  ok) exit 0 ;;
  crash) printf x > "${prefix}crash-0001"; echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow"; exit 1 ;;
  quiet) printf x > "${prefix}leak-0002"; exit 0 ;;
esac
"""


class FuzzStep(unittest.TestCase):
    """The fuzz step reports a target that failed, by its exit status or by an
    input it saved, and leaves the corpus it was given as it was."""

    def setUp(self):
        self.work = os.path.join(WORK_DIR, self.id().rsplit(".", 1)[1])
        shutil.rmtree(self.work, ignore_errors=True)
        self.build = os.path.join(self.work, "build")
        os.makedirs(os.path.join(self.build, "tests", "fuzz"))
        self.corpus = os.path.join(self.work, "corpus")
        os.makedirs(self.corpus)
        with open(os.path.join(self.corpus, "seed"), "w") as f:
            f.write("seed")

    def targets(self, kinds):
        lines = []
        for kind in kinds:
            program = os.path.join(self.work, f"fuzz_{kind}")
            with open(program, "w") as f:
                f.write(FUZZ_STANDIN.replace("KIND", kind))
            os.chmod(program, 0o755)
            lines.append(f"{kind}\t{program}\t{self.corpus}\n")
        with open(os.path.join(self.build, "tests", "fuzz", "fuzz_targets.txt"), "w") as f:
            f.writelines(lines)

    def run_step(self, jobs, wanted=()):
        step = test_command.FuzzStep(1, jobs, wanted, build=self.build)
        log = os.path.join(self.work, f"fuzz-{jobs}.log")
        step.start(log)
        deadline = time.monotonic() + 60
        while step.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(log) as f:
            return step.status, f.read()

    def test_a_failed_target_fails_the_step_and_is_named_with_its_input(self):
        self.targets(["ok", "crash", "quiet"])
        for jobs in (1, 3):
            with self.subTest(jobs=jobs):
                status, log = self.run_step(jobs)
                self.assertEqual(1, status, log)
                summary = log[log.index("=== fuzz summary"):].splitlines()
                line = {l.split(":")[0]: l for l in summary[1:]}
                self.assertTrue(line["ok"].endswith(" ok"), line["ok"])
                self.assertIn("cov 17", line["ok"])
                self.assertIn("FAILED (exit 1) on ", line["crash"])
                self.assertIn("crash-0001", line["crash"])
                self.assertIn("FAILED (exit 0) on ", line["quiet"])
                self.assertIn("heap-buffer-overflow", log)
                self.assertEqual(["seed"], os.listdir(self.corpus))

    def test_only_passing_targets_pass_the_step(self):
        self.targets(["ok"])
        status, log = self.run_step(2)
        self.assertEqual(0, status, log)

    def test_a_target_that_is_not_there_is_refused(self):
        self.targets(["ok"])
        status, log = self.run_step(1, ["nonexistent"])
        self.assertEqual(2, status, log)
        self.assertIn("no fuzz target nonexistent", log)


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
