#!/usr/bin/python3
"""What the Python tests start around the program: an X server of their own,
and Windows programs under Wine in a prefix of their own. Debian's interpreter
and its standard library only.

    harness.py with-display COMMAND [ARGUMENT...]

runs COMMAND with DISPLAY naming an X server of its own, stops the server
afterwards and exits with the command's status (tools/with-display)."""

import ctypes
import fcntl
import os
import re
import ntpath
import shutil
import signal
import subprocess
import sys
import tempfile


def end_with_parent():
    """In a child before it runs its program: the child gets SIGTERM when the test
    ends, also when it is killed (a test's time-out) before it can stop it."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class XServer:
    """An X server (Xvfb) of its own, on a display that it picks as free itself
    (-displayfd), so that servers started side by side, or sockets that
    something else left, never collide. Stopped by its process id."""

    def __init__(self, xvfb="Xvfb", screen="1024x768x24", extra=(), env=None):
        read, write = os.pipe()
        try:
            # In a session of its own, so that a signal meant for the test's
            # process group does not end it before the test has stopped what
            # runs on it.
            self.process = subprocess.Popen([xvfb, "-displayfd", str(write), "-screen", "0", screen, *extra,
                                             "-nolisten", "tcp"], env=env, pass_fds=(write,),
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, start_new_session=True,
                                            preexec_fn=end_with_parent)
        finally:
            os.close(write)
        # The server writes the display's number when it is ready, or ends: the
        # read waits for either, however long the server takes.
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.stop()
            raise RuntimeError("the X server did not start")
        self.display = ":" + number

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.process.wait()


class Wine:
    """Windows programs under Wine, in a prefix and with a wineserver of their
    own. arch: win32 (32-bit Wine) or win64."""

    def __init__(self, prefix, display, arch="win32", template=None):
        self.prefix = prefix
        self.template = template
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEARCH=arch, WINEDEBUG="-all", DISPLAY=display,
                        # No offer to install Wine's .NET and HTML engines, and no menu entries
                        # for the shortcuts in the Linux desktop of whoever runs the test.
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        self.started = []

    def start(self):
        """A new prefix, with its server kept running until stop(), or for half a
        minute after the last program should the test be killed before that.
        Wine's loader gives up waiting for a new prefix's first boot when the
        machine is slow ("could not load kernel32.dll", seen with a dozen
        prefixes made at once on a loaded machine): such a prefix is made anew,
        once.

        With a template folder the prefix is a copy of a prefix booted there
        once, by whichever test comes first (the others wait for it): a copy
        takes a twentieth of a boot's processor time. Wine's prefix names no
        path of its own, so a copy runs as the original."""
        if self.template:
            self.copy_template()
            self.server("-p30", check=True)
            return
        self.boot()

    def copy_template(self):
        os.makedirs(os.path.dirname(self.template), exist_ok=True)
        booted = os.path.join(self.template, ".booted")
        with open(self.template + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not os.path.exists(booted):
                booting = Wine(self.template, self.env["DISPLAY"], self.env["WINEARCH"])
                try:
                    booting.boot()
                finally:
                    # Its server writes the registry out as it ends: wait for that.
                    booting.stop()
                    booting.server("-w", timeout=60)
                open(booted, "w").close()
        shutil.rmtree(self.prefix, ignore_errors=True)
        shutil.copytree(self.template, self.prefix, symlinks=True, ignore=shutil.ignore_patterns(".booted"))

    def boot(self):
        for attempt in (1, 2):
            shutil.rmtree(self.prefix, ignore_errors=True)
            os.makedirs(self.prefix)
            self.server("-p30", check=True)
            status, _, errors = self.run_status("wineboot", "-i")
            if status == 0:
                return
            self.stop()
        raise AssertionError(f"wine wineboot -i: exit status {status}, twice\n{errors}")

    def stop(self):
        for process in self.started:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.server("-k", timeout=60)

    def server(self, option, **run):
        """Runs `wineserver OPTION` for this prefix, silently."""
        subprocess.run(["wineserver", option], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **run)

    def run_status(self, *args, timeout=120):
        """Runs `wine ARGS...` to its end, for at most timeout seconds; its exit
        status, standard output and standard error. The output goes through
        files: Wine's services, started with the first program, would hold a
        pipe open."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run(["wine", *args], env=self.env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, timeout=timeout).returncode
            out.seek(0)
            err.seek(0)
            output, errors = (f.read().decode("utf-8", "replace") for f in (out, err))
        return status, output, errors

    def run(self, *args, check=True):
        """Runs `wine ARGS...` to its end; its standard output."""
        status, output, errors = self.run_status(*args)
        if check and status != 0:
            raise AssertionError(f"wine {' '.join(args)}: exit status {status}\n{errors}")
        return output

    def command_line(self, line):
        """Runs a command line exactly as written, quotes and all (wine would quote
        each argument itself); its exit status and standard error."""
        with open(os.path.join(self.drive_c(), "morvane-test.bat"), "w", newline="\r\n") as f:
            f.write(f"@{line}\n@exit /b %errorlevel%\n")
        status, _, errors = self.run_status("cmd", "/c", r"C:\morvane-test.bat")
        return status, errors

    def spawn(self, *args):
        """Starts `wine ARGS...` and leaves it running (stop() ends it)."""
        process = subprocess.Popen(["wine", *args], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(process)
        return process

    def drive_c(self):
        return os.path.join(self.prefix, "drive_c")

    def getenv(self, name):
        return self.run("cmd", "/c", "echo", f"%{name}%").strip()

    def unix_path(self, path):
        return self.run("winepath", "-u", path).strip()

    def windows_path(self, path):
        return self.run("winepath", "-w", path).strip()

    def registry_key(self, key, *view):
        """The values (name: data as reg shows it) and the subkeys' names of a
        registry key; view: reg's /reg:32 or /reg:64, or none."""
        path = key.split("\\", 1)[1]
        values, subkeys = {}, set()
        for line in self.run("reg", "query", key, *view).splitlines():
            value = re.match(r"^ {4}(.*?) {4}(REG_\w+)(?: {4}(.*))?$", line)
            if value:
                values[value[1]] = value[3] or ""
            elif line.startswith("HKEY_"):
                below = ntpath.normcase(line.split("\\", 1)[1])
                if below.startswith(ntpath.normcase(path) + "\\"):
                    subkeys.add(below[len(path) + 1:].split("\\")[0])
        return values, subkeys


def with_display(command):
    """Runs command with an X server of its own; the command's exit status."""
    try:
        server = XServer(screen="1280x1024x24", extra=("-dpi", "96"))
    except (OSError, RuntimeError) as error:
        print(f"tools/with-display: the X server did not start ({error})", file=sys.stderr)
        return 1
    try:
        # In this process group, as the command would run without the server.
        try:
            process = subprocess.Popen(command, env=dict(os.environ, DISPLAY=server.display))
        except OSError as error:
            print(f"tools/with-display: {command[0]}: {error.strerror}", file=sys.stderr)
            return 127
        while True:
            try:
                status = process.wait()
                break
            except KeyboardInterrupt:
                # The command has the interrupt too: its own end decides.
                continue
        # As a shell gives it: 128 + the signal that ended the command.
        return status if status >= 0 else 128 - status
    finally:
        server.stop()


if __name__ == "__main__":
    if len(sys.argv) < 3 or sys.argv[1] != "with-display":
        print("usage: harness.py with-display COMMAND [ARGUMENT...]", file=sys.stderr)
        sys.exit(2)
    sys.exit(with_display(sys.argv[2:]))
