#!/usr/bin/env python3
"""The desktop entry's actions started as a file manager starts them, with
five selected files: the window opens with the files chosen and the command
preset, the password is typed twice and Enter pressed, and the batch writes
every copy without a file chooser ever appearing. Then the same for removing
the password from the copies. The copies are judged with qpdf and pdftotext.

Usage (under xvfb-run, with a window manager):
  file_manager_action_test.py DESKTOP_FILE HESLOVNA WORK_DIR
"""
import os
import shlex
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_samples import sample_pdf  # noqa: E402

PASSWORD = "heslo z Nautilu"
NAMES = ["smlouva 1.pdf", "zpráva č. 2.pdf", "-začíná pomlčkou.pdf", "d.pdf", "e.pdf"]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return condition


def action_exec(desktop_file, action):
    """The Exec line of [Desktop Action ACTION]."""
    section = None
    with open(desktop_file, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line
            elif section == f"[Desktop Action {action}]" and line.startswith("Exec="):
                return line[len("Exec="):]
    raise SystemExit(f"no Exec in [Desktop Action {action}]")


def command_line(exec_line, program, files):
    """As file managers expand it: %F becomes every selected
    file, each its own argument; the program is the one under test."""
    words = shlex.split(exec_line)
    check(words[0] == "heslovna", f"Exec starts with {words[0]!r}")
    arguments = []
    for word in words[1:]:
        arguments += files if word == "%F" else [word]
    return [program] + arguments


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True).stdout.split()


def wait_for_window(name, process, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = xdotool("search", "--onlyvisible", "--name", f"^{name}$")
        if found:
            return found[0]
        if process.poll() is not None:
            return None
        time.sleep(0.1)
    return None


def run_action(desktop_file, program, action, files, expect_suffix):
    process = subprocess.Popen(command_line(action_exec(desktop_file, action), program, files), cwd="/")
    try:
        window = wait_for_window("Heslovna", process)
        if not check(window, f"{action}: no window"):
            return
        time.sleep(0.5)  # mapped and focused by the window manager
        visible = xdotool("search", "--onlyvisible", "--name", ".")
        # The typing goes to whatever has the focus: the password field.
        xdotool("type", "--delay", "20", PASSWORD)
        xdotool("key", "Tab")
        xdotool("type", "--delay", "20", PASSWORD)
        xdotool("key", "Return")
        done = wait_for_window("Hotovo", process, seconds=60)
        check(done, f"{action}: no Hotovo after Enter; windows were {visible}")
        written = [f[:-4] + expect_suffix for f in files]
        for output in written:
            check(os.path.exists(output), f"{action}: {os.path.basename(output)} not written")
        if done:
            xdotool("key", "Return")  # to the message, which has the focus
            deadline = time.time() + 10
            while xdotool("search", "--onlyvisible", "--name", "^Hotovo$") and time.time() < deadline:
                time.sleep(0.1)
        # "Konec" closes the window; the process then ends by itself.
        geometry = dict(line.split("=") for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout.split())
        xdotool("mousemove", "--window", window, str(int(geometry["WIDTH"]) - 80),
                str(int(geometry["HEIGHT"]) - 40), "click", "1")
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            check(False, f"{action}: the window did not close")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def text_of(path, password=None):
    command = ["pdftotext", "-q"] + (["-upw", password] if password else []) + [path, "-"]
    return subprocess.run(command, capture_output=True).stdout


def main():
    desktop_file, program, work = sys.argv[1:4]
    program = os.path.abspath(program)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    files = [os.path.join(work, name) for name in NAMES]
    for index, path in enumerate(files):
        with open(path, "wb") as f:
            f.write(sample_pdf(index + 1))

    run_action(desktop_file, program, "encrypt", files, "_enc.pdf")
    for path in files:
        protected = path[:-4] + "_enc.pdf"
        if not os.path.exists(protected):
            continue
        shown = subprocess.run(["qpdf", "--show-encryption", "--password=" + PASSWORD, protected],
                               capture_output=True, text=True).stdout
        check("R = 4" in shown and "AESv2" in shown, f"{protected}: {shown!r}")
        check(subprocess.run(["qpdf", "--check", "--password=wrong", protected],
                             capture_output=True).returncode != 0, f"{protected}: opens without the password")
        check(text_of(protected, PASSWORD) == text_of(path) and b"Strana" in text_of(path),
              f"{protected}: not the document's text")

    protected = [path[:-4] + "_enc.pdf" for path in files]
    if all(os.path.exists(p) for p in protected):
        run_action(desktop_file, program, "decrypt", protected, "_dec.pdf")
        for path in files:
            plain = path[:-4] + "_enc_dec.pdf"
            if os.path.exists(plain):
                shown = subprocess.run(["qpdf", "--show-encryption", plain], capture_output=True, text=True).stdout
                check("File is not encrypted" in shown, f"{plain}: {shown!r}")
                check(text_of(plain) == text_of(path), f"{plain}: not the document's text")

    expected = sorted(NAMES + [n[:-4] + "_enc.pdf" for n in NAMES] + [n[:-4] + "_enc_dec.pdf" for n in NAMES])
    check(sorted(os.listdir(work)) == expected, f"left in the folder: {sorted(os.listdir(work))}")
    print("FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
