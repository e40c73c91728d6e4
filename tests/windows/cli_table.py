#!/usr/bin/env python3
"""Drives the Windows heslovna-cli.exe (under Wine) through a table of cases
and judges every file it writes on the Linux side with qpdf and pdftotext.

Usage: cli_table.py WINE_RUN HESLOVNA_CLI_EXE WORK_DIR

Inputs are made here: plain ones with the shared sample builder, protected
ones with qpdf. File names and passwords include Czech letters and a letter
outside the Windows-1250 code page, which only a UTF-16 command line
carries intact.
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from pdf_samples import sample_pdf  # noqa: E402

WRONG_PASSWORD = "Nebylo zadáno správné heslo"
NOT_PDFDOC = "Heslo obsahuje znaky, které 128bit šifrování nepodporuje"
EXISTS = "existuje, ponechán beze změny"


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, check=False, **kwargs)


class Table:
    def __init__(self, wine_run, cli, work):
        self.wine_run, self.cli, self.work = wine_run, cli, work
        self.failures = []
        self.passed = 0

    def cli_run(self, arguments, password):
        result = run([self.wine_run, self.cli] + arguments, input=password.encode())
        return result.returncode, result.stderr.decode("utf-8", "replace")

    def check(self, name, condition, detail=""):
        if not condition:
            self.failures.append(f"{name}: {detail}")
        return condition

    def case(self, name, function):
        before = len(self.failures)
        folder = os.path.join(self.work, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        try:
            function(name, folder)
        except Exception as error:  # a crash in one case must not hide the others
            self.failures.append(f"{name}: {error!r}")
        status = "ok" if len(self.failures) == before else "FAIL"
        if status == "ok":
            self.passed += 1
        print(f"{status:4} {name}", flush=True)


def write_sample(path, pages=3):
    with open(path, "wb") as f:
        f.write(sample_pdf(pages))


def text_of(path, password=None):
    command = ["pdftotext", "-q"] + (["-upw", password] if password is not None else []) + [path, "-"]
    result = run(command)
    return result.returncode, result.stdout


def encryption_of(path, password):
    result = run(["qpdf", "--show-encryption", "--password=" + password, path])
    return result.stdout.decode()


def qpdf_check(path, password=""):
    return run(["qpdf", "--check", "--password=" + password, path]).returncode == 0


def protected_by(t, name, path, password, revision, cipher):
    encryption = encryption_of(path, password)
    t.check(name, f"R = {revision}" in encryption, "revision: " + encryption)
    t.check(name, f"stream encryption method: {cipher}" in encryption, "cipher: " + encryption)
    t.check(name, qpdf_check(path, password), "qpdf --check fails")
    wrong = run(["qpdf", "--check", "--password=jine-heslo", path])
    t.check(name, wrong.returncode != 0, "a wrong password opens the file")


def same_text(t, name, original, candidate, candidate_password=None):
    want = text_of(original)
    got = text_of(candidate, candidate_password)
    t.check(name, got[0] == 0 and got[1] == want[1] and b"Strana 3" in got[1], f"text differs: {got!r}")


def encrypt_case(t, file_name, password, options, revision, cipher):
    def body(name, folder):
        source = os.path.join(folder, file_name)
        write_sample(source)
        code, errors = t.cli_run(["encrypt"] + options + [source], password)
        output = source[:-4] + "_enc.pdf"
        if t.check(name, code == 0 and os.path.exists(output), f"exit {code}, {errors!r}"):
            protected_by(t, name, output, password, revision, cipher)
            same_text(t, name, source, output, password)
        t.check(name, sorted(os.listdir(folder)) == sorted([file_name, os.path.basename(output)]),
                "left behind: %s" % os.listdir(folder))
    return body


def main():
    wine_run, cli, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    t = Table(wine_run, cli, work)

    t.case("encrypt_aes128", encrypt_case(t, "dokument.pdf", "heslo 128", [], 4, "AESv2"))
    t.case("encrypt_aes256_czech_password",
           encrypt_case(t, "dokument.pdf", "Žluťoučký kůň", ["--aes256"], 6, "AESv3"))
    t.case("encrypt_czech_file_name", encrypt_case(t, "smlouva č. 5.pdf", "heslo", ["--aes256"], 6, "AESv3"))
    t.case("encrypt_name_outside_code_page", encrypt_case(t, "řecké λ.pdf", "heslo", [], 4, "AESv2"))

    def decrypt(name, folder):
        plain = os.path.join(folder, "vzor.pdf")
        write_sample(plain)
        # AES-128 passwords are PDFDocEncoding: no č there.
        for cipher, password in (("128", "Heslo ctení"), ("256", "Heslo čtení")):
            locked = os.path.join(folder, f"účet {cipher}.pdf")
            aes = ["--use-aes=y"] if cipher == "128" else []
            made = run(["qpdf", "--encrypt", password, "vlastník", cipher] + aes + ["--", plain, locked])
            if not t.check(name, made.returncode == 0, made.stderr.decode()):
                continue
            code, errors = t.cli_run(["decrypt", locked], password)
            output = locked[:-4] + "_dec.pdf"
            if t.check(name, code == 0, f"{cipher}: exit {code}, {errors!r}"):
                t.check(name, "File is not encrypted" in encryption_of(output, ""), f"{cipher}: still encrypted")
                t.check(name, qpdf_check(output), f"{cipher}: qpdf --check fails")
                same_text(t, name, plain, output)

    def wrong_password(name, folder):
        plain = os.path.join(folder, "vzor.pdf")
        locked = os.path.join(folder, "zamčený.pdf")
        write_sample(plain)
        run(["qpdf", "--encrypt", "správné", "vlastník", "256", "--", plain, locked])
        code, errors = t.cli_run(["decrypt", locked], "špatné")
        t.check(name, code == 1, f"exit {code}")
        t.check(name, WRONG_PASSWORD in errors, f"message: {errors!r}")
        t.check(name, "zamčený.pdf" in errors, f"the file is not named intact: {errors!r}")
        t.check(name, sorted(os.listdir(folder)) == ["vzor.pdf", "zamčený.pdf"], "wrote: %s" % os.listdir(folder))

    def existing_output_and_force(name, folder):
        source = os.path.join(folder, "zpráva.pdf")
        output = os.path.join(folder, "zpráva_enc.pdf")
        write_sample(source)
        with open(output, "wb") as f:
            f.write(b"previous output")
        code, errors = t.cli_run(["encrypt", source], "heslo")
        t.check(name, code == 1 and EXISTS in errors, f"without --force: exit {code}, {errors!r}")
        with open(output, "rb") as f:
            t.check(name, f.read() == b"previous output", "the existing output changed")
        code, errors = t.cli_run(["encrypt", "--force", source], "heslo")
        t.check(name, code == 0, f"with --force: exit {code}, {errors!r}")
        protected_by(t, name, output, "heslo", 4, "AESv2")
        t.check(name, sorted(os.listdir(folder)) == ["zpráva.pdf", "zpráva_enc.pdf"], "left: %s" % os.listdir(folder))

    def czech_password_needs_aes256(name, folder):
        source = os.path.join(folder, "a.pdf")
        write_sample(source)
        code, errors = t.cli_run(["encrypt", source], "žirafa")
        t.check(name, code == 1 and NOT_PDFDOC in errors, f"exit {code}, {errors!r}")
        t.check(name, os.listdir(folder) == ["a.pdf"], "wrote: %s" % os.listdir(folder))

    def password_in_console_code_page(name, folder):
        # `echo Žluťoučký kůň| heslovna-cli ...` in a Czech console pipes
        # code page 852, not UTF-8; "Heslo" is ASCII, the same in both.
        password = "Žluťoučký kůň"
        for strength, piped, want in (("--aes256", password.encode("cp852") + b" \r\n", password + " "),
                                      ("--aes256", b"Heslo\r\n", "Heslo")):
            source = os.path.join(folder, "a.pdf")
            write_sample(source)
            result = run([t.wine_run, t.cli, "encrypt", "--force", strength, source], input=piped)
            output = source[:-4] + "_enc.pdf"
            if t.check(name, result.returncode == 0, f"{piped!r}: exit {result.returncode}, {result.stderr!r}"):
                protected_by(t, name, output, want, 6, "AESv3")
                same_text(t, name, source, output, want)

    def command_line_conventions(name, folder):
        hint = "\nZkuste „heslovna-cli --help“.\n"
        for arguments, want_code, want_output, want_errors in (
                (["/?"], 0, "Použití: heslovna-cli encrypt", ""),
                (["--help"], 0, "Použití: heslovna-cli encrypt", ""),
                (["/?", "x.pdf"], 2, "", "heslovna-cli: /? se zadává samotné, bez „x.pdf“" + hint),
                (["-x"], 2, "", "heslovna-cli: neznámá volba „-x“" + hint),
                (["zašifruj", "x.pdf"], 2, "",
                 "heslovna-cli: neznámý příkaz „zašifruj“ (příkazy jsou encrypt a decrypt)" + hint)):
            result = run([t.wine_run, t.cli] + arguments, input=b"heslo")
            output, errors = result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")
            t.check(name, result.returncode == want_code and output.startswith(want_output)
                    and (want_output or not output) and errors == want_errors,
                    f"{arguments}: exit {result.returncode}, {output[:60]!r}, {errors!r}")
        t.check(name, os.listdir(folder) == [], "wrote: %s" % os.listdir(folder))

    for name, function in [("decrypt_qpdf_files_czech_names_and_password", decrypt),
                           ("wrong_password_writes_nothing", wrong_password),
                           ("existing_output_and_force", existing_output_and_force),
                           ("czech_password_needs_aes256", czech_password_needs_aes256),
                           ("password_in_console_code_page", password_in_console_code_page),
                           ("command_line_conventions", command_line_conventions)]:
        t.case(name, function)

    for failure in t.failures:
        print("FAIL " + failure)
    print(f"{t.passed} passed, {len(t.failures)} failures")
    return 1 if t.failures else 0


if __name__ == "__main__":
    sys.exit(main())
