#!/usr/bin/env python3
"""Seeded mutations of a few PDF files through heslovna-cli.

Usage: mutation_test.py HESLOVNA_CLI WORK_DIR [COUNT] [SEED]

Every mutated file is protected and unprotected. For every run: no crash,
no hang; exit 0 only with an output that qpdf --check accepts (opened with
the password when protected); otherwise exit 1, a message on stderr and no
file left behind. A copy carries its input's content as it is, so where
qpdf already finds fault with a damaged page content of the input, the
output may show the same kind of fault, never a structural one (broken
cross-reference data, missing objects). Also replays the fuzzer's saved inputs in fuzz/regressions.
"""
import os
import random
import resource
import shutil
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pdf_samples  # noqa: E402

PASSWORD = "heslo"
TIMEOUT = 120
# The fuzzers' limit; a run above it is a finding. Address space beyond a
# few times that is refused outright, so that no input can take the machine.
# A program built with AddressSanitizer (the suite sets ASAN_OPTIONS for it)
# reserves terabytes of address space for its shadow memory and keeps freed
# memory in quarantine: no address-space ceiling then, and room for its own.
SANITIZED = "ASAN_OPTIONS" in os.environ
PEAK_LIMIT_KIB = (1024 if SANITIZED else 256) * 1024
ADDRESS_SPACE_LIMIT = 4 << 30


def fixtures(work):
    plain = os.path.join(work, "plain.pdf")
    with open(plain, "wb") as out:
        out.write(pdf_samples.sample_pdf(pages=4))
    made = {"plain": plain}
    variants = {
        "objstm": ["--object-streams=generate"],
        "aes256": ["--encrypt", PASSWORD, PASSWORD, "256", "--"],
        "rc4": ["--allow-weak-crypto", "--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=n", "--"],
        "aes128_objstm": ["--object-streams=generate", "--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=y", "--"],
    }
    for name, arguments in variants.items():
        path = os.path.join(work, name + ".pdf")
        subprocess.run(["qpdf"] + arguments + [plain, path], check=True)
        made[name] = path
    return made


def mutate(data, rng):
    data = bytearray(data)
    kind = rng.choice(["flip", "truncate", "xref", "nest", "splice", "zero"])
    if kind == "flip":
        for _ in range(rng.randint(1, 20)):
            data[rng.randrange(len(data))] = rng.randrange(256)
    elif kind == "truncate":
        del data[rng.randrange(1, len(data)):]
    elif kind == "xref":
        # Damage the cross-reference data: offsets in the table or startxref.
        at = data.rfind(b"startxref")
        target = at if at >= 0 and rng.random() < 0.5 else data.find(b"xref")
        if target < 0:
            target = rng.randrange(len(data))
        for i in range(target, min(len(data), target + rng.randint(10, 200))):
            if chr(data[i]).isdigit() and rng.random() < 0.3:
                data[i] = ord(str(rng.randrange(10)))
    elif kind == "nest":
        depth = rng.choice([300, 5000, 100000])
        opener, closer = rng.choice([(b"[", b"]"), (b"<</K ", b">>")])
        at = data.find(b"/Type /Catalog")
        at = at if at >= 0 else rng.randrange(len(data))
        data[at:at] = opener * depth + closer * depth + b" "
    elif kind == "splice":
        start = rng.randrange(len(data))
        length = rng.randint(1, 400)
        chunk = data[start:start + length]
        data[rng.randrange(len(data)):rng.randrange(len(data))] = chunk
    else:
        start = rng.randrange(len(data))
        data[start:start + rng.randint(1, 2000)] = b"\0" * rng.randint(1, 2000)
    return kind, bytes(data)


STRUCTURAL = ("damaged", "reconstruct", "xref", "cross-reference", "number of objects", " expected ",
              "expected endst", "expected endobj", "expected n n obj", "unable to find", "null", "not encrypted",
              "invalid password")


def qpdf_check(path, password):
    result = subprocess.run(["qpdf", "--check", "--password=" + password, path], capture_output=True)
    return result.returncode, (result.stdout + result.stderr).decode(errors="replace")


def qpdf_accepts(output, password, source):
    status, report = qpdf_check(output, password)
    if status == 0:
        return True
    source_status, _ = qpdf_check(source, PASSWORD)
    # Without the file's name, which may itself contain one of the words.
    problems = [line.replace(output, "") for line in report.splitlines() if "WARNING" in line or "ERROR" in line]
    return source_status != 0 and not any(word in line for line in problems for word in STRUCTURAL)


def run_measured(command, stdin_bytes, timeout):
    """Runs `command` with `stdin_bytes` on its input: (exit status, stderr,
    peak resident KiB); the status is None when it ran out of time."""
    def limit():
        if not SANITIZED:
            resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               preexec_fn=limit)
    timer = threading.Timer(timeout, process.kill)
    timer.start()
    try:
        process.stdin.write(stdin_bytes)
        process.stdin.close()
        stderr = process.stderr.read()
        process.stderr.close()
        _, status, usage = os.wait4(process.pid, 0)  # the child's own peak, not the children's
    finally:
        timed_out = not timer.is_alive()
        timer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    return (None if timed_out else process.returncode), stderr, usage.ru_maxrss


OUTCOMES = {"written": 0, "refused": 0}


def run_one(cli, path, command, failures, label):
    suffix = "_enc.pdf" if command == "encrypt" else "_dec.pdf"
    output = path[:-4] + suffix
    folder = os.path.dirname(path)
    before = set(os.listdir(folder))
    returncode, stderr, peak = run_measured([cli, command, "--force", path], PASSWORD.encode(), TIMEOUT)
    if returncode is None:
        failures.append(f"{label} {command}: hang")
        return
    if peak > PEAK_LIMIT_KIB:
        failures.append(f"{label} {command}: took {peak // 1024} MiB")
    after = set(os.listdir(folder))
    if returncode < 0 or returncode > 2:
        failures.append(f"{label} {command}: crashed with status {returncode}")
    elif returncode == 0:
        OUTCOMES["written"] += 1
        if after - before != {os.path.basename(output)}:
            failures.append(f"{label} {command}: success left {sorted(after - before)}")
        elif not qpdf_accepts(output, PASSWORD if command == "encrypt" else "", path):
            failures.append(f"{label} {command}: success reported but qpdf rejects the output")
    else:
        OUTCOMES["refused"] += 1
        if not stderr.strip():
            failures.append(f"{label} {command}: failed without a message")
        if after - before:
            failures.append(f"{label} {command}: failure left {sorted(after - before)}")
    if os.path.exists(output):
        os.remove(output)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cli, work = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 20261215
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    rng = random.Random(seed)
    sources = fixtures(work)
    names = sorted(sources)
    failures = []
    kinds = {}
    cases = os.path.join(work, "cases")
    os.makedirs(cases)
    for index in range(count):
        name = names[index % len(names)]
        with open(sources[name], "rb") as source:
            kind, data = mutate(source.read(), rng)
        kinds[kind] = kinds.get(kind, 0) + 1
        path = os.path.join(cases, "case.pdf")
        with open(path, "wb") as out:
            out.write(data)
        before = len(failures)
        for command in ("encrypt", "decrypt"):
            run_one(cli, path, command, failures, f"#{index} {name}/{kind}")
        if len(failures) > before:
            shutil.copyfile(path, os.path.join(work, f"failing-{index}.pdf"))
    regressions = os.path.join(HERE, "..", "..", "fuzz", "regressions")
    replayed = 0
    if os.path.isdir(regressions):
        for entry in sorted(os.listdir(regressions)):
            path = os.path.join(cases, "case.pdf")
            shutil.copyfile(os.path.join(regressions, entry), path)
            for command in ("encrypt", "decrypt"):
                run_one(cli, path, command, failures, f"regression {entry}")
            replayed += 1
    print("mutations by kind:", ", ".join(f"{k} {v}" for k, v in sorted(kinds.items())),
          f"; fuzzer regressions replayed: {replayed}; runs written {OUTCOMES['written']},"
          f" refused {OUTCOMES['refused']}")
    for failure in failures:
        print("FAIL", failure)
    runs = 2 * (count + replayed)
    print(f"{runs - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
