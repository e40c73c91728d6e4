#!/usr/bin/env python3
"""heslovna-cli under conditions a unit test cannot make: killed while it
writes, typed at a terminal, given hostile file names, and watched by strace.

    cli_safety_test.py HESLOVNA_CLI WORK_FOLDER
"""
import contextlib
import os
import pty
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_samples import build_pdf, sample_pdf  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def folder_with(work, folder_name, file_name, data):
    """A fresh folder under `work` holding one file; returns both paths."""
    folder = os.path.join(work, folder_name)
    os.makedirs(folder)
    path = os.path.join(folder, file_name)
    with open(path, "wb") as out:
        out.write(data)
    return folder, path


def large_pdf(megabytes):
    data = os.urandom(megabytes << 20)
    content = b"q 500 0 0 500 50 150 cm /Im0 Do Q"
    return build_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /XObject << /Im0 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /XObject /Subtype /Image /Width 4096 /Height %d /ColorSpace /DeviceGray "
        b"/BitsPerComponent 8 /Length %d >>\nstream\n" % (len(data) // 4096, len(data)) + data + b"\nendstream",
    ])


def writing_into(pid, folder, source):
    """Whether the process holds a file in `folder` other than its input open."""
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
            if target.startswith(folder + "/") and target != source:
                return True
    except OSError:
        pass
    return False


def whole_copy(path, pages):
    """Whether qpdf finds the copy sound, with `pages` pages."""
    checked = subprocess.run(["qpdf", "--check", path], capture_output=True)
    counted = subprocess.run(["qpdf", "--show-npages", path], capture_output=True, text=True)
    return checked.returncode == 0 and counted.stdout.strip() == str(pages)


def killed_while_writing(cli, work):
    """Signals while the one file of a run is written: the first SIGINT,
    SIGTERM or SIGHUP lets it be finished (whole) and then ends the run by
    the signal; a second one, SIGKILL or the file size limit end it at once,
    and leave nothing."""
    folder, source = folder_with(work, "kill", "velky.pdf", large_pdf(80))
    cases = [("SIGINT", [signal.SIGINT]), ("SIGTERM", [signal.SIGTERM]), ("SIGHUP", [signal.SIGHUP]),
             ("SIGINT twice", [signal.SIGINT, signal.SIGINT]), ("SIGKILL", [signal.SIGKILL]),
             ("file size limit", [])]
    for name, signals in cases:
        limit = (lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (40 << 20, 40 << 20))) if not signals else None
        process = subprocess.Popen([cli, "decrypt", "--force", source], stdin=subprocess.PIPE,
                                   stderr=subprocess.PIPE, preexec_fn=limit)
        process.stdin.write(b"heslo")
        process.stdin.close()
        caught = False
        deadline = time.time() + 60
        while signals and process.poll() is None and time.time() < deadline:
            if writing_into(process.pid, folder, source):
                for sig in signals:
                    process.send_signal(sig)
                    time.sleep(0.005)
                caught = True
                break
            time.sleep(0.002)
        stderr = process.stderr.read().decode("utf-8", "replace")
        process.wait(timeout=120)
        check(not signals or caught, f"{name}: never saw the output being written")
        check(process.returncode != 0, f"{name}: the run was not interrupted")
        left = sorted(os.listdir(folder))
        if len(signals) == 1 and signals[0] != signal.SIGKILL:
            check(process.returncode == -signals[0], f"{name}: ended with {process.returncode}")
            check(left == ["velky.pdf", "velky_dec.pdf"] and whole_copy(os.path.join(folder, "velky_dec.pdf"), 1),
                  f"{name}: the copy being written was not finished: {left} {stderr!r}")
            check("zapsáno 1 z 1" in stderr, f"{name}: said {stderr!r}")
            with contextlib.suppress(OSError):
                os.remove(os.path.join(folder, "velky_dec.pdf"))
        else:
            check(left == ["velky.pdf"], f"{name}: left {left}")
    shutil.rmtree(folder)


def pdf_text(path, password=None):
    args = ["pdftotext"] + (["-upw", password] if password else []) + [path, "-"]
    result = subprocess.run(args, capture_output=True)
    return result.stdout if result.returncode == 0 else None


def writing_any(pid, folder, inputs):
    """Whether the process holds a file in `folder` open that is none of `inputs`."""
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
            if target.startswith(folder + "/") and target not in inputs:
                return True
    except OSError:
        pass
    return False


def interrupted_batches(cli, folder, protected, password=b"heslo", copies=8, check=None, where=""):
    """SIGINT, SIGTERM and SIGHUP while a parallel batch removes the
    protection of `copies` copies of `protected` (with `password`): the
    batch takes up no more files, the copies being written are finished
    whole, nothing temporary is left, and the program ends by the signal.
    A second signal ends it at once, and still leaves nothing behind."""
    check = check or globals()["check"]
    expected = pdf_text(protected, password.decode())
    inputs = []
    for i in range(copies):
        inputs.append(os.path.join(folder, "davka%02d.pdf" % i))
        shutil.copyfile(protected, inputs[-1])
    cases = [("SIGINT", [signal.SIGINT]), ("SIGTERM", [signal.SIGTERM]), ("SIGHUP", [signal.SIGHUP]),
             ("SIGTERM twice", [signal.SIGTERM, signal.SIGTERM])]
    for name, signals in cases:
        what = f"{where}interrupted batch, {name}"
        process = subprocess.Popen([cli, "decrypt", "--force", "-j", "3"] + inputs, stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        process.stdin.write(password)
        process.stdin.close()
        deadline = time.time() + 120
        while process.poll() is None and time.time() < deadline and not writing_any(process.pid, folder, inputs):
            time.sleep(0.001)
        for sig in signals:
            process.send_signal(sig)
            time.sleep(0.01)
        stderr = process.stderr.read().decode("utf-8", "replace")
        process.wait(timeout=600)
        check(process.returncode == -signals[0], f"{what}: ended with {process.returncode}: {stderr!r}")
        if len(signals) == 1:
            check(f"heslovna-cli: Zpracování přerušeno signálem {name}: zapsáno " in stderr, f"{what}: said {stderr!r}")
        copies_left = sorted(n for n in os.listdir(folder) if n.startswith("davka") and n.endswith("_dec.pdf"))
        check(len(copies_left) < copies, f"{what}: every file was taken up: {copies_left}")
        for copy in copies_left:
            check(pdf_text(os.path.join(folder, copy)) == expected, f"{what}: {copy} is not the document")
            os.remove(os.path.join(folder, copy))
        left = sorted(n for n in os.listdir(folder) if n.startswith(".heslovna-"))
        check(left == [], f"{what}: left {left}")
    for path in inputs:
        os.remove(path)


def interrupted_batch(cli, work):
    folder, source = folder_with(work, "davka", "velky.pdf", large_pdf(24))
    result = subprocess.run([cli, "encrypt", "--aes256", source], input=b"heslo", capture_output=True)
    check(result.returncode == 0, f"interrupted batch: protecting failed: {result.stderr!r}")
    protected = os.path.join(work, "velky_enc.pdf")
    shutil.move(os.path.join(folder, "velky_enc.pdf"), protected)
    os.remove(source)
    interrupted_batches(cli, folder, protected)
    shutil.rmtree(folder)
    os.remove(protected)


def typed_at_a_terminal(cli, work):
    folder, source = folder_with(work, "tty", "a.pdf", sample_pdf())

    def run(answers, command):
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(cli, [cli, command, "--force", source])
        seen = b""

        def read_more():
            if not select.select([fd], [], [], 30)[0]:
                os.kill(pid, signal.SIGKILL)
                raise OSError(f"no answer from the terminal: {seen!r}")
            return os.read(fd, 1024)

        try:
            for answer in answers:
                while b": " not in seen.rsplit(b"\n", 1)[-1]:
                    seen += read_more()
                os.write(fd, answer + b"\n")
                seen += b"\n"
        except OSError as error:
            os.waitpid(pid, 0)
            return -1, str(error)
        while True:
            try:
                chunk = read_more()
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        _, status = os.waitpid(pid, 0)
        return os.waitstatus_to_exitcode(status), seen.decode("utf-8", "replace")

    code, shown = run([b"Tajne-heslo", b"Tajne-heslo"], "encrypt")
    check(code == 0, f"typed password: exit {code}: {shown!r}")
    check("Tajne-heslo" not in shown, f"the password was echoed: {shown!r}")
    check(shown.count("Heslo") == 2, f"not asked twice when protecting: {shown!r}")
    check(os.path.exists(os.path.join(folder, "a_enc.pdf")), "typed password: nothing written")
    output = os.path.join(folder, "a_enc.pdf")
    os.remove(output)
    # A typing error is asked again, three times at most.
    code, shown = run([b"jedno", b"druhe", b"Tajne-heslo", b"Tajne-heslo"], "encrypt")
    check(code == 0 and shown.count("Hesla se neshoduj") == 1 and shown.count("Heslo znovu: ") == 2,
          f"a mismatch is not asked again: {code} {shown!r}")
    check("Hesla se neshodují. Zkuste to znovu." in shown, f"the two sentences run together: {shown!r}")
    check(os.path.exists(output), "second attempt: nothing written")
    os.remove(output)
    code, shown = run([b"jedno", b"druhe"] * 3, "encrypt")
    check(code == 1 and shown.count("Hesla se neshoduj") == 3 and shown.count("Heslo znovu: ") == 3,
          f"three mismatches: {code} {shown!r}")
    check(not os.path.exists(output), "three mismatches: a file was written")
    # An empty password is refused at once, before it is asked a second time.
    code, shown = run([b"", b"Tajne-heslo", b"Tajne-heslo"], "encrypt")
    first = shown.split("Heslo nesmí být prázdné")[0]
    check(code == 0 and "Heslo nesmí být prázdné" in shown and "Heslo znovu" not in first,
          f"empty password: {code} {shown!r}")
    shutil.rmtree(folder)


def hostile_names(cli, work):
    folder, name = folder_with(work, "names", "a\nfake: Hotovo\x1b[2J.pdf", b"not a pdf")
    result = subprocess.run([cli, "encrypt", name], input=b"heslo", capture_output=True)
    err = result.stderr.decode()
    check(err.count("\n") == 1, f"a name faked a line: {err!r}")
    check("\x1b" not in err and "\\n" in err and "\\x1B" in err, f"control characters not escaped: {err!r}")
    shutil.rmtree(folder)


def name_refused_is_named(cli, work):
    """An output name one byte too long for the file system: the save fails
    with the system's reason, also when removing protection, where the text
    must not blame the encryption."""
    folder, source = folder_with(work, "long", "x" * 251 + ".pdf", sample_pdf())
    for command in ("encrypt", "decrypt"):
        result = subprocess.run([cli, command, source], input=b"heslo", capture_output=True)
        err = result.stderr.decode()
        check(result.returncode == 1 and "Soubor se nepodařilo uložit (souborový systém nepřijal název souboru)" in err
              and "šifrování" not in err, f"{command}: {err!r}")
    check(os.listdir(folder) == [os.path.basename(source)], f"long name: left {os.listdir(folder)}")
    shutil.rmtree(folder)


def folder_synced_after_rename(cli, work):
    if not shutil.which("strace"):
        check(False, "strace is missing")
        return
    folder, source = folder_with(work, "sync", "a.pdf", sample_pdf())
    log = os.path.join(work, "strace.log")
    # LeakSanitizer cannot run under ptrace.
    environment = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    for extra in ([], ["--force"]):
        subprocess.run(["strace", "-f", "-o", log, "-e", "trace=openat,link,linkat,rename,renameat,renameat2,fsync",
                        cli, "encrypt"] + extra + [source], input=b"heslo", check=True, capture_output=True,
                       env=environment)
        calls = open(log).read().splitlines()
        folder_fds = {m.group(1) for line in calls
                      for m in [re.search(r'openat\(AT_FDCWD, "' + re.escape(folder) + r'", [^)]*O_DIRECTORY[^)]*\) += (\d+)$', line)]
                      if m}
        placed = [i for i, line in enumerate(calls) if re.search(r'(link|linkat|rename|renameat2?)\(.*a_enc\.pdf', line)]
        check(bool(placed), f"no link or rename to the output {extra}")
        synced = any(re.search(r"fsync\((\d+)\)", line) and re.search(r"fsync\((\d+)\)", line).group(1) in folder_fds
                     for line in calls[placed[-1]:]) if placed else False
        check(synced, f"the folder was not synced after the output got its name {extra}")
    shutil.rmtree(folder)


def main():
    cli, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    work = os.path.realpath(work)
    killed_while_writing(cli, work)
    interrupted_batch(cli, work)
    typed_at_a_terminal(cli, work)
    hostile_names(cli, work)
    name_refused_is_named(cli, work)
    folder_synced_after_rename(cli, work)
    shutil.rmtree(work, ignore_errors=True)
    print("FAILED" if failures else "passed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
