#!/usr/bin/python3
"""Outputs of heslovna-cli open, with the password the user typed, in the
readers people use: pdf.js (Firefox), poppler (Evince, Okular), MuPDF,
Ghostscript, qpdf and pikepdf.

    reader_interop_test.py HESLOVNA_CLI WORK_FOLDER [PDFJS_FOLDER]

pdf.js is checked when PDFJS_FOLDER holds node_modules/pdfjs-dist.
"""
import os
import shutil
import subprocess
import sys

import pikepdf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_samples import sample_pdf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CASES = [
    ("aes128", "Tajne-heslo 7", []),
    ("aes256", "Příliš žluťoučký kůň", ["--aes256"]),
    ("aes256", "šárka", ["--aes256"]),
    ("aes256", "Grüße", ["--aes256"]),
    ("aes256", "Ελλάδα a Русь", ["--aes256"]),
    # Beyond 127 bytes every reader cuts the password, so what SASLprep would
    # change there does not matter.
    ("aes256", "ž" * 63 + "x" + "\u00ad" * 3, ["--aes256"]),
]
# AES-256 passwords qpdf, poppler and MuPDF would hash as typed and pdf.js
# after SASLprep: refused, with what is wrong in them.
SASLPREP_CHANGES = [
    ("no\u00a0break", "neviditelný znak"),
    ("soft\u00adhyphen", "neviditelný znak"),
    ("zero\u200bwidth", "neviditelný znak"),
    ("\ufb01le", "zvláštní podobu znaku"),
    ("e\u0301", "zvláštní podobu znaku"),
]


def readers(pdfjs):
    def poppler(path, password):
        r = subprocess.run(["pdftotext", "-upw", password, path, "-"], capture_output=True)
        return r.returncode == 0 and "Strana 1" in r.stdout.decode()

    def mupdf(path, password):
        r = subprocess.run(["mutool", "draw", "-F", "txt", "-p", password, "-o", "-", path, "1"], capture_output=True)
        return r.returncode == 0 and "Strana 1" in r.stdout.decode()

    def ghostscript(path, password):
        r = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                            "-sPDFPassword=" + password, "-sOutputFile=-", path], capture_output=True)
        return r.returncode == 0 and "Strana 1" in r.stdout.decode(errors="replace")

    def qpdf(path, password):
        return subprocess.run(["qpdf", "--check", "--password=" + password, path], capture_output=True).returncode == 0

    def pike(path, password):
        try:
            with pikepdf.open(path, password=password) as document:
                return len(document.pages) == 3
        except pikepdf.PasswordError:
            return False

    def pdf_js(path, password):
        r = subprocess.run(["node", os.path.join(HERE, "pdfjs_open.mjs"), pdfjs, path, password], capture_output=True)
        return r.returncode == 0 and r.stdout.decode().startswith("3 ") and "Strana 1" in r.stdout.decode()

    found = {"poppler": poppler, "mupdf": mupdf, "ghostscript": ghostscript, "qpdf": qpdf, "pikepdf": pike}
    if pdfjs and os.path.isdir(os.path.join(pdfjs, "node_modules", "pdfjs-dist")) and shutil.which("node"):
        found["pdf.js"] = pdf_js
    else:
        print("pdf.js not installed: skipped")
    return found


def main():
    cli, work = sys.argv[1], sys.argv[2]
    pdfjs = sys.argv[3] if len(sys.argv) > 3 else ""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    failures = []
    for index, (strength, password, options) in enumerate(CASES):
        source = os.path.join(work, f"doc{index}.pdf")
        with open(source, "wb") as out:
            out.write(sample_pdf())
        subprocess.run([cli, "encrypt"] + options + [source], input=password.encode(), check=True)
        output = source[:-4] + "_enc.pdf"
        for name, opens in readers(pdfjs).items():
            if name == "poppler" and len(password.encode()) > 32:
                continue  # pdftotext keeps only 32 bytes of -upw (the library takes more)
            if not opens(output, password):
                failures.append(f"{name} does not open {strength} with {password!r}")
            if opens(output, "spatne-heslo"):
                failures.append(f"{name} opens {strength} with a wrong password")
    # With AES-128 such a password would open in some readers only: refused.
    source = os.path.join(work, "refused.pdf")
    with open(source, "wb") as out:
        out.write(sample_pdf())
    for password in ("šárka", "Grüße"):
        result = subprocess.run([cli, "encrypt", source], input=password.encode(), capture_output=True)
        if result.returncode != 1 or os.path.exists(source[:-4] + "_enc.pdf"):
            failures.append(f"AES-128 accepted {password!r}")
    for password, problem in SASLPREP_CHANGES:
        result = subprocess.run([cli, "encrypt", "--aes256", source], input=password.encode(), capture_output=True)
        if (result.returncode != 1 or problem not in result.stderr.decode()
                or os.path.exists(source[:-4] + "_enc.pdf")):
            failures.append(f"AES-256 did not refuse {password!r} naming the problem: {result.stderr.decode()!r}")
    for failure in failures:
        print("FAIL:", failure)
    shutil.rmtree(work, ignore_errors=True)
    print("FAILED" if failures else "passed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
