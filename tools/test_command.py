#!/usr/bin/python3
"""The test command (tools/test) and the fuzz step (tools/fuzz). Debian's
interpreter and its standard library only; the wrappers install what is
missing first (tools/bootstrap).

    test_command.py test [--logs DIR] [NAME...]
    test_command.py fuzz [--jobs JOBS] [SECONDS] [TARGET...]

test: configures, builds and tests each preset (linux, linux-asan with
AddressSanitizer and UndefinedBehaviorSanitizer, linux-tsan with
ThreadSanitizer on the tests labelled threads, windows and windows64 under
Wine), and runs the fuzz step; NAME is a preset or "fuzz", every one unless
some are named. Every job starts at once and they share the cores: each preset
runs its tests on every core (CTEST_PARALLEL_LEVEL, the cores this process may
use unless set), the fuzz step its targets side by side, one a core, for
MORVANE_FUZZ_SECONDS each (30 unless set). The Windows presets' tests run on an
X server of their own (tools/with-display), and their prefix's wineserver is
stopped before it. Each job's output goes to DIR/NAME.log (build/logs unless
given), never to the terminal; CTest's results, each test's output with them,
to DIR/NAME.junit.xml. The terminal gets a line when a step starts and ends,
and at least every 30 s while one runs (the tests ended so far, of how many,
and how many of them passed, were skipped and failed; the fuzz targets
started), each saying which job of how many and which step, how many jobs have
ended, and the time left as estimated from the last run's times
(DIR/times.json), or for a step without one, from a fresh clone's. At the end,
one summary line per job: its tests, the tests it skipped with the reason each
gave, the time of each step and their sum, its log; for a failure, the failing
tests' names and the lines of the log around each failure. Exits 0 when
everything passed, else 1.

fuzz: builds the fuzz targets as libFuzzer programs (preset linux-fuzz: clang,
AddressSanitizer, UndefinedBehaviorSanitizer) and fuzzes each for SECONDS (30
unless given), JOBS at a time (one unless given), at a lower priority (nice 10:
the one work whose amount grows with the processor time it gets, it takes what
other work leaves), each on a copy of its corpus: the tree's corpus does not
grow. Prints each target's final figures and one line per target; exits 1 if a
target crashed, hung, ran out of memory or failed one of its checks (the input
that did it is named and kept in build/linux-fuzz/fuzz-runs/TARGET/findings)."""

import contextlib
import json
import os
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRESETS = ["linux", "linux-asan", "linux-tsan", "windows", "windows64"]
NAMES = PRESETS + ["fuzz"]
TICK = 30  # seconds between progress lines, at most
FUZZ_BUILD = os.path.join("build", "linux-fuzz")
# Each step's time from a fresh clone (nothing configured or built), on 15
# cores with every job running at once: the estimate of a first run, and of a
# step that has not passed in a last run.
DEFAULT_TIMES = {
    "linux": {"configure": 4, "build": 27, "test": 35},
    "linux-asan": {"configure": 4, "build": 51, "test": 24},
    "linux-tsan": {"configure": 4, "build": 23, "test": 2},
    "windows": {"configure": 1, "build": 26, "test": 104},
    "windows64": {"configure": 1, "build": 27, "test": 80},
    "fuzz": {"configure": 1, "build": 29, "fuzz": 36},
}


def shown(path):
    """A path as the summary names it: from the top of the tree where it is inside."""
    rel = os.path.relpath(path, ROOT)
    return path if rel.startswith("..") else rel


def clock(seconds):
    seconds = max(0, int(round(seconds)))
    return f"{seconds // 60}:{seconds % 60:02d}"


def usable_cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


# ---- the fuzz step


class FuzzTarget:
    """One fuzz target, fuzzed in a folder of its own: a copy of its corpus,
    its findings, its log and its exit status."""

    def __init__(self, name, program, corpus, runs):
        self.name, self.program, self.corpus = name, program, corpus
        self.folder = os.path.join(runs, name)
        self.process = None
        self.status = None

    def start(self, seconds):
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(os.path.join(self.folder, "findings"))
        shutil.copytree(self.corpus, os.path.join(self.folder, "corpus"))
        with open(os.path.join(self.folder, "fuzz.log"), "wb") as log:
            self.process = subprocess.Popen(
                ["nice", "-n", "10", self.program, os.path.join(self.folder, "corpus"), f"-max_total_time={seconds}",
                 "-timeout=10", "-print_final_stats=1", "-artifact_prefix=" + os.path.join(self.folder, "findings/")],
                cwd=ROOT, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)

    def poll(self):
        if self.process is not None and self.status is None:
            self.status = self.process.poll()
        return self.status

    def findings(self):
        found = os.path.join(self.folder, "findings")
        return sorted(os.path.join(found, f) for f in os.listdir(found)) if os.path.isdir(found) else []

    def passed(self):
        return self.status == 0 and not self.findings()

    def report(self):
        """Its final figures as libFuzzer printed them, and its summary line."""
        with open(os.path.join(self.folder, "fuzz.log"), encoding="utf-8", errors="replace") as f:
            text = f.read()
        figures = [l for l in text.splitlines() if re.match(r"^#\d+\s+DONE|^stat::", l)]
        done = figures[0] if figures and "DONE" in figures[0] else ""

        def figure(name):
            match = re.search(rf" {name}: (\S+)", done)
            return match[1] if match else ""

        stat = re.search(r"^stat::average_exec_per_sec:\s*(\S+)", text, re.M)
        lines = [f"=== fuzz {self.name}", *figures]
        if self.passed():
            result = "ok"
        else:
            lines += text.splitlines()[-60:]
            found = " ".join(self.findings()) or "no saved input"
            result = f"FAILED (exit {self.status}) on {found}"
        summary = (f"{self.name + ':':16} exec/s {stat[1] if stat else '':8} cov {figure('cov'):6} "
                   f"ft {figure('ft'):6} corpus {figure('corp'):12} {result}")
        return lines, summary


class FuzzStep:
    """Fuzzes the targets that the linux-fuzz build lists, at most JOBS at once,
    each for SECONDS; polled, it starts the next where one has ended."""

    name = "fuzz"

    def __init__(self, seconds, jobs, wanted=(), build=os.path.join(ROOT, FUZZ_BUILD)):
        self.seconds, self.jobs = seconds, jobs
        self.build = build
        self.runs = os.path.join(build, "fuzz-runs")
        self.targets = []
        self.wanted = list(wanted)
        self.started = 0
        self.status = None
        self.seconds_taken = 0.0

    def load(self):
        """The targets, from the build's list (name, program, corpus a line);
        raises ValueError for a wanted target that is not there."""
        with open(os.path.join(self.build, "tests", "fuzz", "fuzz_targets.txt")) as f:
            listed = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        known = {entry[0] for entry in listed}
        for name in self.wanted:
            if name not in known:
                raise ValueError(f"no fuzz target {name}")
        self.targets = [FuzzTarget(*entry, self.runs) for entry in listed if not self.wanted or entry[0] in self.wanted]

    def start(self, log, on_start=None):
        self.log = log
        self.on_start = on_start
        os.makedirs(self.runs, exist_ok=True)
        try:
            self.load()
        except (OSError, ValueError) as error:
            self.write(f"tools/fuzz: {error}\n")
            self.status = 2 if isinstance(error, ValueError) else 1
            return
        self.poll()

    def write(self, text):
        with open(self.log, "a", encoding="utf-8") as f:
            f.write(text)

    def poll(self):
        if self.status is not None:
            return self.status
        running = [t for t in self.targets[:self.started] if t.poll() is None]
        while len(running) < self.jobs and self.started < len(self.targets):
            target = self.targets[self.started]
            self.started += 1
            self.write(f"=== fuzz {target.name} ({self.started} of {len(self.targets)}), {self.seconds}s\n")
            if self.on_start:
                self.on_start(target, self.started, len(self.targets))
            target.start(self.seconds)
            running.append(target)
        if running:
            return None
        summaries = []
        for target in self.targets:
            lines, summary = target.report()
            self.write("\n".join(lines) + "\n")
            summaries.append(summary)
        self.write(f"\n=== fuzz summary ({self.seconds}s each; logs and findings in {shown(self.runs)})\n" +
                   "\n".join(summaries) + "\n")
        self.status = 0 if all(t.passed() for t in self.targets) else 1
        return self.status

    def progress(self):
        if not self.targets:
            return ""
        return f", target {self.started} of {len(self.targets)} ({self.targets[self.started - 1].name}) started"

    def stop(self):
        for target in self.targets:
            if target.process is not None and target.poll() is None:
                target.process.kill()
                target.process.wait()


def fuzz_build_steps():
    return [CommandStep("configure", ["cmake", "--preset", "linux-fuzz"]),
            CommandStep("build", ["cmake", "--build", "--preset", "linux-fuzz", "-j", "8"])]


def fuzz_main(argv):
    usage = "usage: tools/fuzz [--jobs JOBS] [SECONDS] [TARGET...]"
    jobs = 1
    if argv[:1] == ["--jobs"]:
        if len(argv) < 2 or not re.fullmatch(r"[1-9]\d*", argv[1]):
            print(usage, file=sys.stderr)
            return 2
        jobs, argv = int(argv[1]), argv[2:]
    seconds = 30
    if argv and re.fullmatch(r"\d+", argv[0]):
        if not re.fullmatch(r"[1-9]\d*", argv[0]):
            print(usage, file=sys.stderr)
            return 2
        seconds, argv = int(argv[0]), argv[1:]
    runs = os.path.join(ROOT, FUZZ_BUILD, "fuzz-runs")
    os.makedirs(runs, exist_ok=True)
    build_log = os.path.join(runs, "build.log")
    open(build_log, "wb").close()
    for step in fuzz_build_steps():
        step.start(build_log)
        while step.poll() is None:
            time.sleep(0.2)
        if step.status != 0:
            with open(build_log, encoding="utf-8", errors="replace") as f:
                sys.stdout.write(f.read())
            print("tools/fuzz: the fuzz targets did not build")
            return 1
    step = FuzzStep(seconds, jobs, argv)
    log = os.path.join(runs, "fuzz-step.log")
    open(log, "wb").close()
    step.start(log, on_start=lambda t, k, n: print(f"=== fuzz {t.name} ({k} of {n}), {seconds}s", flush=True))
    while step.poll() is None:
        time.sleep(0.2)
    with open(log, encoding="utf-8", errors="replace") as f:
        text = f.read()
    # The figures and the summary; the start lines were printed as they came.
    sys.stdout.write("".join(l for l in text.splitlines(True) if not re.match(r"^=== fuzz \S+ \(\d+ of \d+\)", l)))
    if step.status == 2:
        print(usage, file=sys.stderr)
    return step.status


# ---- the test command


class CommandStep:
    """One command of a job, its output appended to the job's log."""

    def __init__(self, name, command):
        self.name = name
        self.command = command
        self.process = None
        self.status = None  # None until it has ended: its exit status, or 128 + the signal that ended it
        self.seconds_taken = 0.0

    def start(self, log, on_start=None):
        with open(log, "ab") as f:
            # Straight into the log, never through a pipe of this process: a
            # process left behind (Wine's server) would hold a pipe open.
            try:
                self.process = subprocess.Popen(self.command, cwd=ROOT, stdin=subprocess.DEVNULL, stdout=f,
                                                stderr=subprocess.STDOUT)
            except OSError as error:
                f.write(f"tools/test: {self.command[0]}: {error.strerror}\n".encode())
                # As a shell says of a command it cannot start.
                self.status = 127

    def poll(self):
        if self.status is None:
            status = self.process.poll()
            if status is not None:
                # A negative status is a signal's: as a shell gives it, 128 + the signal.
                self.status = status if status >= 0 else 128 - status
        return self.status

    def progress(self):
        return None

    def stop(self):
        if self.process is not None and self.poll() is None:
            self.process.kill()
            self.process.wait()


def junit_of(logs, name):
    """Where CTest writes the preset's results as JUnit XML: each test's output,
    a skipped test's too (its log has a failed test's output only)."""
    return os.path.join(logs, f"{name}.junit.xml")


def steps_of(name, cores, logs):
    if name == "fuzz":
        seconds = int(os.environ.get("MORVANE_FUZZ_SECONDS", "30"))
        # Its targets side by side, as many as there are cores (each is one process).
        return fuzz_build_steps() + [FuzzStep(seconds, max(1, cores))]
    junit = junit_of(logs, name)
    test = ["ctest", "--preset", name, "--output-junit", junit]
    if name.startswith("windows"):
        test = ["tools/with-display", "sh", "-c",
                'ctest --preset "$1" --output-junit "$2"; rc=$?; '
                'WINEPREFIX="$PWD/build/$1/wineprefix" wineserver -k 2>/dev/null; exit $rc', "sh", name, junit]
    return [CommandStep("configure", ["cmake", "--preset", name]),
            CommandStep("build", ["cmake", "--build", "--preset", name]), CommandStep("test", test)]


class Job:
    def __init__(self, name, steps):
        self.name = name
        self.steps = steps
        self.log = None
        self.current = -1
        self.started = None
        self.step_started = None
        self.ended = False
        self.read_to = 0
        self.tests_total = None
        self.tests_passed = self.tests_skipped = self.tests_failed = 0
        self.built = None

    def passed(self):
        """Only a job each of whose steps ran and ended with status 0 has passed."""
        return all(s.status == 0 for s in self.steps)

    def step(self):
        return self.steps[self.current]


# CTest's lines: "  3/120 Test  #17: name ....   Passed    0.12 sec", where a
# test that did not pass has "***Failed", "***Timeout", "***Exception: SegFault",
# "***Not Run" (its program not found), "***Skipped" or "***Not Run (Disabled)"
# in place of "Passed"; the lists at the end of a run; Ninja's "[3/120] ".
TEST_LINE = re.compile(r"^\s*(\d+)/(\d+) Test\s+#\d+: (\S+) \.+\s*(Passed|\*\*\*.*?)(?:\s+[\d.]+ sec)?\s*$")
# Not run, and not a failure: CTest lists these as tests that did not run.
NOT_RUN = ("***Skipped", "***Not Run (Disabled)")
LIST_ENTRY = re.compile(r"^\s*\d+ - (\S+) \((.*)\)\s*$")
NINJA_LINE = re.compile(r"^\[(\d+)/(\d+)\] ")


class Runner:
    def __init__(self, names, logs, cores):
        self.logs = logs
        # Every job starts at once and they share the cores: what one leaves idle
        # (a test that waits for Wine or an X server, a link) another takes up, so
        # that the run takes about as long as its longest job or its whole work
        # over the cores, whichever is more.
        self.jobs = [Job(name, steps_of(name, cores, logs)) for name in names]
        self.started = time.monotonic()
        self.last_line = 0.0
        self.times_path = os.path.join(logs, "times.json")
        try:
            with open(self.times_path) as f:
                self.last_times = json.load(f)
        except (OSError, ValueError):
            self.last_times = {}

    def index(self, job):
        return f"[{self.jobs.index(job) + 1}/{len(self.jobs)}] {job.name}"

    def say(self, text):
        elapsed = time.monotonic() - self.started
        ended = sum(j.ended for j in self.jobs)
        tail = f"{ended} of {len(self.jobs)} jobs ended"
        left = None if ended == len(self.jobs) else self.time_left()
        if left is not None:
            tail += f", about {clock(left)} left"
        print(f"tools/test {clock(elapsed)}  {text}  ({tail})", flush=True)
        self.last_line = time.monotonic()

    def step_time(self, job, step):
        """What a step is expected to take, and whether that is from a last run:
        its time then, else the default for a fresh clone (None if none)."""
        known = self.last_times.get(job.name, {}).get(step.name)
        if known is not None:
            return known, True
        return DEFAULT_TIMES.get(job.name, {}).get(step.name), False

    def time_left(self):
        """Each step takes as long as it did last time, or as the default says;
        the jobs run side by side. None while a step has neither."""
        now = time.monotonic()
        longest = 0.0
        for job in self.jobs:
            if job.ended:
                continue
            total = 0.0
            for i, step in enumerate(job.steps):
                if step.status is not None:
                    continue
                known, _ = self.step_time(job, step)
                if known is None:
                    return None
                if i == job.current and job.step_started is not None:
                    known = max(0.0, known - (now - job.step_started))
                total += known
            longest = max(longest, total)
        return longest

    def start_step(self, job):
        job.current += 1
        step = job.step()
        job.step_started = time.monotonic()
        job.tests_total = job.built = None
        job.tests_passed = job.tests_skipped = job.tests_failed = 0
        what = " ".join(step.command) if isinstance(step, CommandStep) else "the fuzz targets"
        with open(job.log, "ab") as log:
            log.write(f"=== tools/test: {job.name}: {step.name}: {what}\n".encode())
            job.read_to = log.tell()
        step.start(job.log)
        self.say(f"{self.index(job)}: {step.name} started")
        if step.status is not None:
            self.end_step(job)

    def read_progress(self, job):
        """What the running step has written since the last look: tests done, failed, or build steps."""
        with open(job.log, "rb") as log:
            log.seek(job.read_to)
            data = log.read()
        end = data.rfind(b"\n") + 1
        job.read_to += end
        for line in data[:end].decode("utf-8", "replace").splitlines():
            test = TEST_LINE.match(line)
            if test:
                job.tests_total = int(test[2])
                if test[4] == "Passed":
                    job.tests_passed += 1
                elif test[4] in NOT_RUN:
                    job.tests_skipped += 1
                else:
                    job.tests_failed += 1
            built = NINJA_LINE.match(line)
            if built:
                job.built = (int(built[1]), int(built[2]))

    def progress(self, job):
        step = job.step()
        text = f"{self.index(job)}: {step.name} running for {clock(time.monotonic() - job.step_started)}"
        if step.progress():
            text += step.progress()
        elif job.tests_total:
            ended = job.tests_passed + job.tests_skipped + job.tests_failed
            text += f", {ended} of {job.tests_total} tests ended: {job.tests_passed} passed"
            if job.tests_skipped:
                text += f", {job.tests_skipped} skipped"
            if job.tests_failed:
                text += f", {job.tests_failed} failed"
        elif job.built:
            text += f", built {job.built[0]} of {job.built[1]}"
        return text

    def end_step(self, job):
        step = job.step()
        step.seconds_taken = time.monotonic() - job.step_started
        self.read_progress(job)
        job.ended = step.status != 0 or job.current + 1 == len(job.steps)
        verdict = "ended" if step.status == 0 else f"failed (exit status {step.status})"
        self.say(f"{self.index(job)}: {step.name} {verdict} after {clock(step.seconds_taken)}")
        if not job.ended:
            self.start_step(job)

    def run(self):
        estimate = self.time_left()
        names = ", ".join(j.name for j in self.jobs)
        last = [self.step_time(j, s)[1] for j in self.jobs for s in j.steps]
        if estimate is None:
            print(f"tools/test: {len(self.jobs)} to run ({names}); no estimate (no times of a last run)")
        elif all(last):
            print(f"tools/test: {len(self.jobs)} to run ({names}); about {clock(estimate)} as the last run took")
        else:
            source = "no times of a last run" if not any(last) else "some steps without a time of a last run"
            print(f"tools/test: {len(self.jobs)} to run ({names}); about {clock(estimate)} as a first guess "
                  f"({source}: from a fresh clone's times on 15 cores)")
        print(f"tools/test: the logs go to {shown(self.logs)}/", flush=True)
        for job in self.jobs:
            job.started = time.monotonic()
            job.log = os.path.join(self.logs, f"{job.name}.log")
            open(job.log, "wb").close()
            # A last run's results are not this run's.
            with contextlib.suppress(FileNotFoundError):
                os.remove(junit_of(self.logs, job.name))
            self.start_step(job)
        try:
            while not all(j.ended for j in self.jobs):
                for job in self.jobs:
                    if not job.ended and job.step().poll() is not None:
                        self.end_step(job)
                if time.monotonic() - self.last_line >= TICK:
                    for job in self.jobs:
                        if not job.ended:
                            self.read_progress(job)
                            self.say(self.progress(job))
                time.sleep(0.2)
        finally:
            for job in self.jobs:
                if not job.ended:
                    job.step().stop()
        return self.summary()

    def summary(self):
        ok = all(j.passed() for j in self.jobs)
        # The times of the steps that passed: a failed step's time says nothing of
        # the next run's.
        merged = {name: dict(steps) for name, steps in self.last_times.items()}
        for job in self.jobs:
            for step in job.steps:
                if step.status == 0:
                    merged.setdefault(job.name, {})[step.name] = round(step.seconds_taken, 1)
        with open(self.times_path, "w") as f:
            json.dump(merged, f, indent=1, sort_keys=True)
        print()
        print("=== summary" + ("" if ok else ": FAILED") + " (per job: its tests, the time of each step, its log)")
        for job in self.jobs:
            print(f"{job.name + ':':12} {describe(job)}")
        if not ok:
            for job in self.jobs:
                if not job.passed():
                    print()
                    print(failure_report(job))
        print(f"tools/test: {'all passed' if ok else 'failed'} after {clock(time.monotonic() - self.started)}")
        return 0 if ok else 1


def ctest_lists(log_text):
    """The failed and the skipped tests of a CTest run, from its lists at the end."""
    failed, skipped, section = [], [], None
    for line in log_text.splitlines():
        if line.startswith("The following tests FAILED:"):
            section = failed
        elif line.startswith("The following tests did not run:"):
            section = skipped
        elif section is not None:
            entry = LIST_ENTRY.match(line)
            if entry:
                section.append((entry[1], entry[2]))
            elif line.strip():
                section = None
    return failed, skipped


def skip_reason(output):
    """Why a test skipped itself, from its output: GoogleTest's message (the
    lines after its "FILE:LINE: Skipped", up to its "[  SKIPPED ]" or the
    scoped traces it adds), else the last line it wrote; "" if it wrote none."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        if re.search(r": Skipped$", line):
            message = []
            for rest in lines[i + 1:]:
                if rest.startswith(("[  SKIPPED ]", "Google Test trace:")):
                    break
                if rest.strip():
                    message.append(rest.strip())
            return " ".join(message)
    written = [l.strip() for l in lines if l.strip()]
    return written[-1] if written else ""


def skip_reasons(junit):
    """The reason of each test that CTest took as skipped, from its JUnit file:
    {name: reason}; empty if there is no file to read."""
    try:
        cases = ElementTree.parse(junit).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError):
        return {}
    reasons = {}
    for case in cases:
        skipped = case.find("skipped")
        if case.get("status") == "notrun" and skipped is not None:
            reasons[case.get("name")] = skip_reason(case.findtext("system-out") or "") or skipped.get("message", "")
    return reasons


def last_section(log_text, step):
    """The part of the log that the step wrote."""
    marker = f": {step}: "
    at = -1
    for match in re.finditer(r"^=== tools/test: .*$", log_text, re.M):
        if marker in match.group(0):
            at = match.end()
    return log_text[at + 1:] if at >= 0 else log_text


def describe(job):
    with open(job.log, encoding="utf-8", errors="replace") as f:
        text = f.read()
    failed_step = next((s for s in job.steps if s.status not in (None, 0)), None)
    if failed_step is None and not job.passed():
        failed_step = next(s for s in job.steps if s.status is None)
    parts = []
    if job.name == "fuzz":
        fuzz = job.steps[-1]
        if fuzz.status == 0:
            parts.append(f"no target of {len(fuzz.targets)} found a fault")
        elif failed_step is fuzz:
            parts.append("a target failed")
        else:
            parts.append(f"{failed_step.name} failed")
    else:
        tests = last_section(text, "test")
        counts = re.findall(r"^\d+% tests passed, (\d+) tests? failed out of (\d+)", tests, re.M)
        failed, skipped = ctest_lists(tests) if job.steps[-1].status is not None else ([], [])
        # CTest's "did not run" list has the skipped tests, which its count has,
        # and the disabled ones, which it leaves out.
        disabled = [name for name, why in skipped if why == "Disabled"]
        skipped = [name for name, why in skipped if why != "Disabled"]
        if counts:
            bad, total = map(int, counts[-1])
            parts.append(f"{total - bad - len(skipped)} of {total} tests passed")
            if bad:
                parts.append(f"{bad} failed")
        elif failed_step:
            parts.append(f"{failed_step.name} failed, no test result")
        if skipped:
            reasons = skip_reasons(junit_of(os.path.dirname(job.log), job.name))
            parts.append(f"{len(skipped)} skipped: " +
                         ", ".join(f"{name} ({reasons.get(name) or 'no reason recorded'})" for name in skipped))
        if disabled:
            parts.append(f"{len(disabled)} disabled: " + ", ".join(disabled))
    if failed_step and failed_step.status is not None and failed_step.status >= 128:
        parts.append(f"{failed_step.name} ended by signal {failed_step.status - 128}")
    ran = [s for s in job.steps if s.status is not None]
    parts.append(" + ".join(f"{s.name} {clock(s.seconds_taken)}" for s in ran) +
                 f" = {clock(sum(s.seconds_taken for s in ran))}")
    parts.append(shown(job.log))
    return ", ".join(parts)


def failure_report(job, around=12):
    """The failing tests' names, the log's path and the log's lines around each failure."""
    rel = shown(job.log)
    with open(job.log, encoding="utf-8", errors="replace") as f:
        text = f.read()
    step = next((s for s in job.steps if s.status != 0))
    section = last_section(text, step.name)
    lines = section.splitlines()
    verdict = f"exit status {step.status}" if step.status is not None else "no exit status"
    out = [f"=== {job.name}: {step.name} failed ({verdict}); log {rel}"]
    failed, _ = ctest_lists(section) if step.name == "test" else ([], [])
    failed = [(n, why) for n, why in failed if why != "Skipped"]
    if failed:
        out.append("failing tests: " + ", ".join(f"{name} ({why})" for name, why in failed))
        for name, _ in failed:
            # Where CTest reports the test's end; it writes a failed test's output
            # after that line, up to the next test's line or its closing count.
            at = next((i for i, l in enumerate(lines) if re.search(rf"Test\s+#\d+: {re.escape(name)} \.", l)), None)
            if at is None:
                continue
            stop = at + 1
            while stop < len(lines) and stop < at + 4 * around and not (
                    TEST_LINE.match(lines[stop]) or re.match(r"^\d+% tests passed", lines[stop])):
                stop += 1
            out.append(f"--- {name}, {rel}:")
            out.extend(lines[at:stop])
    elif isinstance(step, FuzzStep):
        out.append(f"--- {rel}:")
        out.extend(l for l in lines if "FAILED" in l or l.startswith("=== fuzz summary"))
    else:
        # Configure, build or a tool: the lines around its first error, or its last lines.
        at = next((i for i, l in enumerate(lines) if re.search(r"FAILED:|[Ee]rror|CMake Error|FAILED \(", l)), None)
        chosen = lines[max(0, at - 3):at + around] if at is not None else lines[-around:]
        out.append(f"--- {rel}:")
        out.extend(chosen)
    return "\n".join(out)


def test_main(argv):
    logs = os.path.join(ROOT, "build", "logs")
    if len(argv) >= 2 and argv[0] == "--logs":
        logs, argv = os.path.abspath(argv[1]), argv[2:]
    for name in argv:
        if name not in NAMES:
            print(f"usage: tools/test [{'|'.join(NAMES)}...]", file=sys.stderr)
            return 2
    names = [n for n in NAMES if n in argv] if argv else NAMES
    os.makedirs(logs, exist_ok=True)
    cores = usable_cores()
    os.environ.setdefault("CTEST_PARALLEL_LEVEL", str(cores))
    return Runner(names, logs, cores).run()


def main(argv):
    if argv[:1] == ["test"]:
        return test_main(argv[1:])
    if argv[:1] == ["fuzz"]:
        return fuzz_main(argv[1:])
    print("usage: test_command.py test|fuzz [ARGUMENT...]", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
