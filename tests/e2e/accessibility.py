#!/usr/bin/python3
"""The real program as a screen reader meets it on Linux, through AT-SPI.

    accessibility.py XVFB BUS-LAUNCHER PROGRAM

Starts an X server on a free display, a D-Bus session bus and an accessibility
bus of their own, runs PROGRAM with the toolkit's accessibility on, and reads
its tree with the AT-SPI client library: one frame "Morvane", the two push
buttons by name with their Press action and Alt key, the log as an editable
text named "Results". Then presses "For Loop" through the bus and reads the new result
line back through the bus. Stops everything it started. Exit status 0 when all
held, 77 (skipped) when the buses cannot be started.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

# From tests/support, which the test puts on the module path.
from expected_counts import PRIMES_UP_TO_MAX_NUMBER
from harness import XServer

SKIPPED = 77
started = []  # every process started here, stopped at the end, newest first


def fail(message):
    print(f"accessibility: {message}", file=sys.stderr)
    sys.exit(1)


def skip(message):
    print(f"accessibility: skipped: {message}")
    sys.exit(SKIPPED)


def start(args, env, **kwargs):
    # Each in a session of its own, so that stopping it takes along what it
    # started (the bus launcher's bus, the registry the bus activates).
    process = subprocess.Popen(args, env=env, start_new_session=True, **kwargs)
    started.append(process)
    return process


def stop_all():
    for process in reversed(started):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def wait_for(condition, seconds):
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return condition()


def start_buses(launcher, env):
    """A session bus and, on it, the accessibility bus's launcher; skips where either cannot start."""
    try:
        bus = start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env, stdout=subprocess.PIPE,
                    stderr=subprocess.DEVNULL, text=True)
    except OSError as error:
        skip(f"no D-Bus daemon: {error}")
    address = bus.stdout.readline().strip()
    if not address:
        skip("the D-Bus session bus did not start")
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    try:
        start([launcher, "--launch-immediately"], env, stderr=subprocess.DEVNULL)
    except OSError as error:
        skip(f"no accessibility bus launcher: {error}")

    def accessibility_bus_address():
        reply = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                                "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=env, capture_output=True, text=True)
        return reply.returncode == 0 and reply.stdout.strip()

    if not wait_for(accessibility_bus_address, 15):
        skip("the accessibility bus did not start")


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


def action_names(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return {}
    return {action.getName(i): i for i in range(action.nActions)}


RESULT_LINE = re.compile(r"Sequential For loop\. Time \(in milliseconds\): (0|[1-9][0-9]*), Primes found: "
                         + str(PRIMES_UP_TO_MAX_NUMBER))


def log_lines(text):
    # Qt's text interface may give paragraph separators for the breaks.
    return [line for line in re.split(r"\r\n|[\r\n\u2029]", text) if line]


def expect_running(process):
    if process.poll() is not None:
        fail(f"the program ended with status {process.returncode}")


def read_tree(program_process):
    import pyatspi
    from gi.repository import GLib

    def our_application():
        for app in children(pyatspi.Registry.getDesktop(0)):
            if app is not None and app.get_process_id() == program_process.pid:
                return app
        expect_running(program_process)
        return None

    app = wait_for(our_application, 60)
    if not app:
        fail("the program never showed up on the accessibility bus")
    windows = wait_for(lambda: children(app), 30)
    if len(windows) != 1:
        fail(f"expected one top-level window, found {len(windows)}")
    window = windows[0]
    if window.getRoleName() != "frame" or window.name != "Morvane":
        fail(f"the window is a {window.getRoleName()} named {window.name!r}, expected a frame named 'Morvane'")

    found = list(descendants(window))
    buttons = {b.name: b for b in found if b.getRole() == pyatspi.ROLE_PUSH_BUTTON}
    if sorted(buttons) != ["For Loop", "Parallel Loop"]:
        fail(f"push buttons named {sorted(buttons)}, expected 'For Loop' and 'Parallel Loop'")
    for name, button in buttons.items():
        if "Press" not in action_names(button):
            fail(f"the button {name!r} has no Press action: {sorted(action_names(button))}")
        # Its Alt key, on one of its actions (the toolkit puts it on SetFocus).
        action = button.queryAction()
        keys = {action.getKeyBinding(i) for i in range(action.nActions)}
        if f"Alt+{name[0]}" not in keys:
            fail(f"the button {name!r} does not give its Alt key: {sorted(keys)}")
    texts = [t for t in found if t.getRole() == pyatspi.ROLE_TEXT]
    if len(texts) != 1:
        fail(f"expected one text, found {len(texts)}")
    log = texts[0]
    if log.name != "Results":
        fail(f"the log is named {log.name!r}, expected 'Results'")
    if not log.getState().contains(pyatspi.STATE_EDITABLE):
        fail("the log is not an editable text")
    if log.queryText().getText(0, -1) != "":
        fail("the log is not empty at start")
    print("accessibility: a frame 'Morvane', push buttons 'For Loop' and 'Parallel Loop' with Press and "
          "their Alt keys, a text 'Results'")

    press = buttons["For Loop"].queryAction()
    press.doAction(action_names(buttons["For Loop"])["Press"])

    # The run blocks the program's GUI thread for some seconds: calls time out
    # meanwhile and are tried again.
    def the_line():
        expect_running(program_process)
        try:
            return log_lines(log.queryText().getText(0, -1))
        except GLib.Error:
            return None

    lines = wait_for(the_line, 300)
    if not lines:
        fail("pressing 'For Loop' through the bus added no line to the log")
    if len(lines) != 1 or not RESULT_LINE.fullmatch(lines[0]):
        fail(f"the log reads {lines!r}, expected one sequential result line")
    print(f"accessibility: pressed 'For Loop' through the bus, read back: {lines[0]}")


def main():
    if len(sys.argv) != 4:
        fail("usage: accessibility.py XVFB BUS-LAUNCHER PROGRAM")
    xvfb, launcher, program = sys.argv[1:]
    runtime_dir = tempfile.TemporaryDirectory(prefix="morvane-a11y-")
    env = {key: value for key, value in os.environ.items()
           if key not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY")}
    env["XDG_RUNTIME_DIR"] = runtime_dir.name
    env["GSETTINGS_BACKEND"] = "memory"
    try:
        server = XServer(xvfb, env=env)
    except RuntimeError as error:
        fail(error)
    try:
        env["DISPLAY"] = server.display
        start_buses(launcher, env)
        program_process = start([program], dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        # The client library finds the buses through this process's environment.
        os.environ.update(env)
        for key in ("AT_SPI_BUS_ADDRESS", "QT_QPA_PLATFORM"):
            os.environ.pop(key, None)
        read_tree(program_process)
        expect_running(program_process)
    finally:
        stop_all()
        server.stop()
        runtime_dir.cleanup()


if __name__ == "__main__":
    main()
