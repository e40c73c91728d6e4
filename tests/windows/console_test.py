#!/usr/bin/env python3
"""heslovna-cli.exe writing Czech to a console and to a pipe, under Wine.

Usage: console_test.py WINE_RUN HESLOVNA_CLI_EXE

Started on a pseudo-terminal, Wine gives the program a real console (the
program sees GetConsoleMode succeed) and shows what reaches it on the
terminal; UTF-8 written through the C runtime comes out garbled there,
UTF-16 written with WriteConsoleW does not. Through pipes the same texts
must arrive as UTF-8 bytes.
"""
import os
import pty
import re
import select
import signal
import subprocess
import sys

HELP_LINES = [
    "Použití: heslovna-cli encrypt [--aes256] [--force] [--allow-signed] [-j N]",
    "Originální soubory zůstávají vždy beze změny.",
    "Návratový kód:",
    "  2  chybné použití (chybí příkaz nebo soubory, neznámý příkaz nebo volba)",
]
UNKNOWN = "heslovna-cli: neznámý příkaz „zašifruj“ (příkazy jsou encrypt a decrypt)"


def on_console(command):
    """Runs `command` on a pseudo-terminal; its exit status and the text shown."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(command[0], command)
    shown = b""
    while True:
        if not select.select([fd], [], [], 120)[0]:
            os.kill(pid, signal.SIGKILL)
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    _, status = os.waitpid(pid, 0)
    # Wine's console draws with escape sequences (a run of spaces may come
    # as "cursor forward") and ends lines with CR CR LF.
    text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), shown.decode("utf-8", "replace"))
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text).replace("\r", "")
    return os.waitstatus_to_exitcode(status), text


def main():
    wine_run, cli = sys.argv[1:3]
    failures = []

    def check(condition, message):
        if not condition:
            failures.append(message)
            print("FAIL:", message)

    code, shown = on_console(["/bin/bash", wine_run, cli, "--help"])
    check(code == 0, f"--help on a console: exit {code}")
    for line in HELP_LINES:
        check(line in shown.splitlines(), f"console: {line!r} not shown as such in {shown!r}")
    code, shown = on_console(["/bin/bash", wine_run, cli, "zašifruj", "smlouva č. 5.pdf"])
    check(code == 2 and UNKNOWN in shown, f"usage error on a console: exit {code}, {shown!r}")

    piped = subprocess.run(["/bin/bash", wine_run, cli, "--help"], capture_output=True)
    check(piped.returncode == 0, f"--help into a pipe: exit {piped.returncode}")
    lines = piped.stdout.decode("utf-8", "replace").splitlines()
    for line in HELP_LINES:
        check(line in lines, f"pipe: {line!r} not in UTF-8 output {piped.stdout[:200]!r}")
    check(piped.stderr == b"", f"--help wrote to standard error: {piped.stderr!r}")
    piped = subprocess.run(["/bin/bash", wine_run, cli, "zašifruj", "x.pdf"], capture_output=True)
    check(piped.returncode == 2 and piped.stderr.startswith((UNKNOWN + "\n").encode()),
          f"usage error into a pipe: exit {piped.returncode}, {piped.stderr[:100]!r}")

    print("FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
