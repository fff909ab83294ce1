#!/usr/bin/python3
"""tools/test's work, once tools/bootstrap has run: configures, builds and tests
each preset, and fuzzes each fuzz target for a bounded time (tools/fuzz).
Debian's interpreter and its standard library only.

    test_command.py [--logs DIR] [NAME...]

NAME is a preset or "fuzz"; every one unless some are named. Each step's
output goes to DIR/NAME.log (build/logs unless given), never to the terminal.
The terminal gets a line when a step starts and ends, and at least every 30 s
while one runs (the tests passed so far, of how many), each saying which preset
of how many and which step, and the time left as estimated from the last run's
times (DIR/times.json). At the end, one summary line per preset, with its log
and the tests it skipped; for a failure, the failing tests' names and the lines
of the log around each failure. Exits 0 when everything passed, else 1.

Jobs run side by side, each job's steps in turn (a job could come after
others: none does)."""

import json
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PRESETS = ["linux", "linux-asan", "linux-tsan", "windows", "windows64"]
NAMES = PRESETS + ["fuzz"]
TICK = 30  # seconds between progress lines, at most
FUZZ_SECONDS = os.environ.get("MORVANE_FUZZ_SECONDS", "30")


def shown(path):
    """A path as the summary names it: from the top of the tree where it is inside."""
    rel = os.path.relpath(path, ROOT)
    return path if rel.startswith("..") else rel


def clock(seconds):
    seconds = max(0, int(round(seconds)))
    return f"{seconds // 60}:{seconds % 60:02d}"


class Step:
    """One command of a job, its output appended to the job's log."""

    def __init__(self, name, command):
        self.name = name
        self.command = command
        self.status = None  # None until it has ended: its exit status, or 128 + the signal that ended it
        self.seconds = 0.0


class Job:
    def __init__(self, name, steps, after=()):
        self.name = name
        self.steps = steps
        self.after = list(after)
        self.log = None
        self.process = None
        self.current = -1
        self.started = None
        self.step_started = None
        self.ended = False
        self.read_to = 0
        self.tests_total = None
        self.tests_done = 0
        self.tests_failed = 0
        self.built = None
        self.fuzzing = None

    def passed(self):
        """Only a job each of whose steps ran and ended with status 0 has passed."""
        return all(s.status == 0 for s in self.steps)

    def failed(self):
        return self.ended and not self.passed()


def steps_of(name, cores=1):
    if name == "fuzz":
        # Its targets side by side, as many as there are cores (each is one process).
        return [Step("fuzz", ["tools/fuzz", "--jobs", str(max(1, cores)), FUZZ_SECONDS])]
    test = ["ctest", "--preset", name]
    if name.startswith("windows"):
        # Under Wine, in the preset's own prefix, whose wineserver is stopped
        # before the X server goes; on an X server of their own.
        test = ["tools/with-display", "sh", "-c",
                'ctest --preset "$1"; rc=$?; WINEPREFIX="$PWD/build/$1/wineprefix" wineserver -k 2>/dev/null; exit $rc',
                "sh", name]
    return [Step("configure", ["cmake", "--preset", name]), Step("build", ["cmake", "--build", "--preset", name]),
            Step("test", test)]


def plan(names, cores):
    """The jobs and what each comes after: nothing. Every preset and the fuzz
    step start at once and share the cores: what one leaves idle (a test that
    waits for Wine or an X server, a link) another takes up, so that the run
    takes about as long as its longest job or its whole work over the cores,
    whichever is more."""
    return [Job(name, steps_of(name, cores)) for name in names]


# CTest's lines: "  3/120 Test  #17: name ....   Passed    0.12 sec" and the
# lists at the end of a run.
TEST_LINE = re.compile(r"^\s*(\d+)/(\d+) Test\s+#\d+: (\S+) \.+.*?(Passed|\*\*\*\S+|Not Run|Skipped|\S+)")
LIST_ENTRY = re.compile(r"^\s*\d+ - (\S+) \((.*)\)\s*$")
NINJA_LINE = re.compile(r"^\[(\d+)/(\d+)\] ")
FUZZ_LINE = re.compile(r"^=== fuzz (\S+) \((\d+) of (\d+)\)")


class Runner:
    def __init__(self, names, logs, cores):
        self.logs = logs
        self.jobs = plan(names, cores)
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
        left = None if all(j.ended for j in self.jobs) else self.time_left()
        tail = f"  (about {clock(left)} left)" if left is not None else ""
        print(f"tools/test {clock(elapsed)}  {text}{tail}", flush=True)
        self.last_line = time.monotonic()

    # The estimate: each step takes as long as it did last time; a job ends its
    # steps in turn after those it comes after.
    def last(self, job, step):
        return self.last_times.get(job.name, {}).get(step.name)

    def time_left(self):
        now = time.monotonic()
        ends = {}

        def end(job):
            if job.ended:
                return 0.0
            if job.name in ends:
                return ends[job.name]
            before = [end(j) for j in job.after]
            if None in before:
                ends[job.name] = None
                return None
            start = max(before + [0.0])
            total = 0.0
            for i, step in enumerate(job.steps):
                if step.status is not None:
                    continue
                known = self.last(job, step)
                if known is None:
                    ends[job.name] = None
                    return None
                if i == job.current and job.step_started is not None:
                    known = max(0.0, known - (now - job.step_started))
                total += known
            ends[job.name] = (0.0 if job.started is not None else start) + total
            return ends[job.name]

        results = [end(j) for j in self.jobs]
        if any(r is None for r in results):
            return None
        return max(results + [0.0])

    def start_step(self, job):
        job.current += 1
        step = job.steps[job.current]
        job.step_started = time.monotonic()
        job.tests_total = job.built = job.fuzzing = None
        job.tests_done = job.tests_failed = 0
        with open(job.log, "ab") as log:
            log.write(f"=== tools/test: {job.name}: {step.name}: {' '.join(step.command)}\n".encode())
            log.flush()
            job.read_to = log.tell()
            # Straight into the log, never through a pipe of this process: a
            # process left behind (Wine's server) would hold a pipe open.
            try:
                job.process = subprocess.Popen(step.command, cwd=ROOT, stdin=subprocess.DEVNULL, stdout=log,
                                               stderr=subprocess.STDOUT)
            except OSError as error:
                log.write(f"tools/test: {step.command[0]}: {error.strerror}\n".encode())
        self.say(f"{self.index(job)}: {step.name} started")
        if job.process is None:
            # As a shell says of a command it cannot start.
            self.end_step(job, 127)

    def start(self, job):
        job.started = time.monotonic()
        job.log = os.path.join(self.logs, f"{job.name}.log")
        open(job.log, "wb").close()
        self.start_step(job)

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
                job.tests_done = int(test[1])
                job.tests_total = int(test[2])
                if test[4] not in ("Passed", "***Skipped"):
                    job.tests_failed += 1
            fuzzing = FUZZ_LINE.match(line)
            if fuzzing:
                job.fuzzing = (fuzzing[1], fuzzing[2], fuzzing[3])
            built = NINJA_LINE.match(line)
            if built:
                job.built = (int(built[1]), int(built[2]))

    def progress(self, job):
        step = job.steps[job.current]
        text = f"{self.index(job)}: {step.name} running for {clock(time.monotonic() - job.step_started)}"
        if job.tests_total:
            passed = job.tests_done - job.tests_failed
            text += f", {passed} of {job.tests_total} tests passed"
            if job.tests_failed:
                text += f", {job.tests_failed} failed"
        elif job.fuzzing:
            text += f", target {job.fuzzing[1]} of {job.fuzzing[2]} ({job.fuzzing[0]}) started"
        elif job.built:
            text += f", built {job.built[0]} of {job.built[1]}"
        return text

    def end_step(self, job, status):
        step = job.steps[job.current]
        # A negative status is a signal's: as a shell gives it, 128 + the signal.
        step.status = status if status >= 0 else 128 - status
        step.seconds = time.monotonic() - job.step_started
        job.process = None
        self.read_progress(job)
        verdict = "ended" if step.status == 0 else f"failed (exit status {step.status})"
        self.say(f"{self.index(job)}: {step.name} {verdict} after {clock(step.seconds)}")
        if step.status != 0 or job.current + 1 == len(job.steps):
            job.ended = True
        else:
            self.start_step(job)

    def run(self):
        estimate = self.time_left()
        names = ", ".join(j.name for j in self.jobs)
        if estimate is None:
            print(f"tools/test: {len(self.jobs)} to run ({names}); no estimate yet (no times of a whole last run)")
        else:
            print(f"tools/test: {len(self.jobs)} to run ({names}); about {clock(estimate)} as the last run took")
        print(f"tools/test: the logs go to {shown(self.logs)}/", flush=True)
        while not all(j.ended for j in self.jobs):
            for job in self.jobs:
                if job.started is None and all(a.ended for a in job.after):
                    self.start(job)
            for job in self.jobs:
                if job.process is not None:
                    status = job.process.poll()
                    if status is not None:
                        self.end_step(job, status)
            if time.monotonic() - self.last_line >= TICK:
                running = [j for j in self.jobs if j.process is not None]
                for job in running:
                    self.read_progress(job)
                    self.say(self.progress(job))
            time.sleep(0.2)
        return self.summary()

    def summary(self):
        ok = all(j.passed() for j in self.jobs)
        # The times of the steps that passed: a failed step's time says nothing of
        # the next run's.
        merged = {name: dict(steps) for name, steps in self.last_times.items()}
        for job in self.jobs:
            for step in job.steps:
                if step.status == 0:
                    merged.setdefault(job.name, {})[step.name] = round(step.seconds, 1)
        with open(self.times_path, "w") as f:
            json.dump(merged, f, indent=1, sort_keys=True)
        print()
        print("=== summary" + ("" if ok else ": FAILED"))
        for job in self.jobs:
            print(f"{job.name + ':':12} {describe(job)}")
        if not ok:
            for job in self.jobs:
                if not job.passed():
                    print()
                    print(failure_report(job, ROOT))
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


def last_section(log_text, step):
    """The part of the log that the step wrote."""
    marker = f": {step}: "
    at = -1
    for match in re.finditer(r"^=== tools/test: .*$", log_text, re.M):
        if marker in match.group(0):
            at = match.end()
    return log_text[at + 1:] if at >= 0 else log_text


def describe(job):
    rel = shown(job.log) if job.log else None
    if job.started is None:
        return "did not run (an earlier step failed)" if any(a.failed() for a in job.after) else "did not run"
    seconds = sum(s.seconds for s in job.steps)
    with open(job.log, encoding="utf-8", errors="replace") as f:
        text = f.read()
    failed_step = next((s for s in job.steps if s.status not in (None, 0)), None)
    if failed_step is None and not job.passed():
        failed_step = next(s for s in job.steps if s.status is None)
    parts = []
    if job.name == "fuzz":
        parts.append("no target found a fault" if not failed_step else "a target failed")
    else:
        tests = last_section(text, "test")
        counts = re.findall(r"^\d+% tests passed, (\d+) tests? failed out of (\d+)", tests, re.M)
        failed, skipped = ctest_lists(tests) if job.steps[-1].status is not None else ([], [])
        if counts:
            bad, total = map(int, counts[-1])
            parts.append(f"{total - bad - len(skipped)} of {total} tests passed")
            if bad:
                parts.append(f"{bad} failed")
        elif failed_step:
            parts.append(f"{failed_step.name} failed, no test result")
        if skipped:
            parts.append(f"{len(skipped)} skipped: " + ", ".join(name for name, _ in skipped))
    if failed_step and failed_step.status >= 128:
        parts.append(f"{failed_step.name} ended by signal {failed_step.status - 128}")
    parts.append(clock(seconds))
    parts.append(rel)
    return ", ".join(parts)


def failure_report(job, root, around=12):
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
            # Where CTest reports the test's end; its output follows or precedes it.
            at = next((i for i, l in enumerate(lines) if re.search(rf"Test\s+#\d+: {re.escape(name)} \.", l)), None)
            if at is None:
                continue
            # CTest writes a failed test's output after the line of its end, up to
            # the next test's line or its closing count.
            stop = at + 1
            while stop < len(lines) and stop < at + 4 * around and not (
                    TEST_LINE.match(lines[stop]) or re.match(r"^\d+% tests passed", lines[stop])):
                stop += 1
            out.append(f"--- {name}, {rel}:")
            out.extend(lines[at:stop])
    else:
        # Configure, build or a tool: the lines around its first error, or its last lines.
        at = next((i for i, l in enumerate(lines) if re.search(r"FAILED:|[Ee]rror|CMake Error|FAILED \(", l)), None)
        chosen = lines[max(0, at - 3):at + around] if at is not None else lines[-around:]
        out.append(f"--- {rel}:")
        out.extend(chosen)
    return "\n".join(out)


def main(argv):
    logs = os.path.join(ROOT, "build", "logs")
    if len(argv) >= 2 and argv[0] == "--logs":
        logs, argv = os.path.abspath(argv[1]), argv[2:]
    for name in argv:
        if name not in NAMES:
            print(f"usage: tools/test [{'|'.join(NAMES)}...]", file=sys.stderr)
            return 2
    names = [n for n in NAMES if n in argv] if argv else NAMES
    os.makedirs(logs, exist_ok=True)
    cores = os.cpu_count() or 1
    try:
        cores = len(os.sched_getaffinity(0))
    except AttributeError:
        pass
    os.environ.setdefault("CTEST_PARALLEL_LEVEL", str(cores))
    return Runner(names, logs, cores).run()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
