#!/usr/bin/env python3
"""Runs heslovna-cli over a folder of real-world PDFs listed in a manifest.

Usage: corpus_roundtrip.py HESLOVNA_CLI CORPUS_DIR WORK_DIR

For every encrypted file whose password is known: removes the protection
and compares every object with what qpdf reads from the original. For
every plain file: protects it with AES-128 and AES-256 and compares the
same way. Files the program refuses must be refused with exit status 1 and
leave no output. Prints one line per file and a closing tally.
"""
import csv
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
COMPARE = os.path.join(HERE, "compare_pdf_objects.py")
UNKNOWN = {"(unknown)"}

# Files PoDoFo 0.9.8 cannot turn into a faithful copy; the program must
# refuse them cleanly instead (exit 1, a message, nothing written).
EXPECTED_REFUSALS = set()


def password_for(row):
    for key in ("user_password", "owner_password"):
        value = row[key]
        if value == "(empty)":
            return ""
        if value not in UNKNOWN:
            return value
    return None


def run_cli(cli, args, password):
    return subprocess.run([cli] + args, input=password.encode(), capture_output=True, check=False)


def compare(reference, candidate, reference_password=None, candidate_password=None):
    command = [sys.executable, COMPARE]
    if reference_password is not None:
        command.append("--password=" + reference_password)
    if candidate_password is not None:
        command.append("--candidate-password=" + candidate_password)
    result = subprocess.run(command + [reference, candidate], capture_output=True, text=True, check=False)
    return result.returncode == 0, result.stdout.strip()


def check_file(cli, path, row, failures):
    name = os.path.basename(path)
    password = password_for(row)
    if row["encryption"] == "none":
        for flag in ([], ["--aes256"]):
            output = path[:-4] + "_enc.pdf"
            result = run_cli(cli, ["encrypt", "--force"] + flag + [path], "heslo")
            if result.returncode != 0:
                failures.append(f"{name} {flag}: refused: {result.stderr.decode(errors='replace').strip()}")
                continue
            same, detail = compare(path, output, candidate_password="heslo")
            if not same:
                failures.append(f"{name} {flag}: content differs\n{detail}")
        return
    if password is None:
        return
    output = path[:-4] + "_dec.pdf"
    # The SASLprep sample is typed as it was made; the oracle only knows the prepared form.
    oracle_password = "SaSLprep" if "saslprep" in name else password
    result = run_cli(cli, ["decrypt", "--force", path], password)
    if name in EXPECTED_REFUSALS:
        if result.returncode != 1 or os.path.exists(output) or not result.stderr:
            failures.append(f"{name}: expected a clean refusal, got exit {result.returncode}")
        return
    if result.returncode != 0:
        failures.append(f"{name}: refused: {result.stderr.decode(errors='replace').strip()}")
        return
    encryption = subprocess.run(["qpdf", "--show-encryption", output], capture_output=True, text=True).stdout
    if "not encrypted" not in encryption:
        failures.append(f"{name}: output still encrypted")
    same, detail = compare(path, output, reference_password=oracle_password)
    if not same:
        failures.append(f"{name}: content differs\n{detail}")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    cli, corpus, work = sys.argv[1:]
    os.makedirs(work, exist_ok=True)
    rows = list(csv.DictReader(open(os.path.join(corpus, "MANIFEST.tsv"), encoding="utf-8"), delimiter="\t"))
    failures = []
    checked = 0
    for row in rows:
        source = os.path.join(corpus, row["file"])
        if not os.path.exists(source):
            continue
        path = os.path.join(work, row["file"])
        shutil.copyfile(source, path)
        before = len(failures)
        check_file(cli, path, row, failures)
        checked += 1
        print(("ok   " if len(failures) == before else "FAIL ") + row["file"], flush=True)
    for failure in failures:
        print(failure)
    print(f"{checked - len({f.split(':')[0].split(' ')[0] for f in failures})} passed, "
          f"{len({f.split(':')[0].split(' ')[0] for f in failures})} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
