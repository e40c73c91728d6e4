#!/usr/bin/env python3
"""Saving many small copies into a crowded folder: 300 one-page PDF files
beside 40 000 other files, protected in one run of heslovna-cli. The time
shows what looking for leftovers of killed runs costs per save; compare it
with the same run in an empty folder.

Usage: crowded_folder.py HESLOVNA_CLI [WORK_FOLDER] [--files N] [--others N] [--jobs N] [--repeat N]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools"))
from pdf_samples import sample_pdf  # noqa: E402


def prepare(folder, files, others):
    os.makedirs(folder)
    for i in range(others):
        open(os.path.join(folder, "other-%05d.txt" % i), "wb").close()
    document = sample_pdf(pages=1)
    inputs = []
    for i in range(files):
        inputs.append("doc-%03d.pdf" % i)
        with open(os.path.join(folder, inputs[-1]), "wb") as out:
            out.write(document)
    return inputs


def timed_run(cli, folder, inputs, jobs):
    started = time.monotonic()
    result = subprocess.run([cli, "encrypt", "--force", "-j", str(jobs)] + inputs, cwd=folder, input=b"heslo",
                            capture_output=True)
    elapsed = time.monotonic() - started
    if result.returncode != 0:
        sys.exit("heslovna-cli failed: " + result.stderr.decode(errors="replace")[:500])
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("work", nargs="?")
    parser.add_argument("--files", type=int, default=300)
    parser.add_argument("--others", type=int, default=40000)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--repeat", type=int, default=3)
    options = parser.parse_args()
    options.cli = os.path.abspath(options.cli)
    work = options.work or tempfile.mkdtemp(prefix="heslovna-crowded-")
    try:
        for others in (0, options.others):
            folder = os.path.join(work, "others-%d" % others)
            inputs = prepare(folder, options.files, others)
            times = sorted(timed_run(options.cli, folder, inputs, options.jobs) for _ in range(options.repeat))
            print("%d files beside %d others, -j %d: best %.2f s, median %.2f s" %
                  (options.files, others, options.jobs, times[0], times[len(times) // 2]))
            shutil.rmtree(folder)
    finally:
        if not options.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
