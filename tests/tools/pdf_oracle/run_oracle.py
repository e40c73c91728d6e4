#!/usr/bin/env python3
"""Differential runner: gives generated documents to heslovna-cli and to
three independent readers (qpdf with pikepdf, poppler's pdftotext, mupdf's
mutool) and reports where heslovna-cli's copies are not the document.

Usage: run_oracle.py --cli PATH [--seeds FIRST:LAST,SEED,...] [--jobs N]
                     [--findings DIR] [--known FILE]

A finding is: a copy written whose page text, strings, attachment or XMP
packet differ from what the readers agree the original holds, or that
carries text an update deleted; a wrong password that gives a copy; a file
all three readers open that heslovna-cli refuses; a run slower than 10 s or
above 256 MB peak memory; a crash. Findings are grouped into classes (the
kind, the encryption family and the document's deviations); the smallest
input of each class goes to DIR/<class>/ with its command and a one-line
classification. Classes listed in the known-findings file are reported as
expected; the exit status is 1 only when a class outside it appears.
"""
import argparse
import concurrent.futures
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generator  # noqa: E402

sys.path.insert(0, os.path.dirname(HERE))
import compare_pdf_objects  # noqa: E402

TIME_LIMIT_S = 10.0
# A program built with AddressSanitizer (the suite sets ASAN_OPTIONS for it)
# reserves terabytes of address space for its shadow memory and keeps freed
# memory in quarantine: no address-space ceiling then, and room for its own.
SANITIZED = "ASAN_OPTIONS" in os.environ
MEMORY_LIMIT_KB = (1024 if SANITIZED else 256) * 1024
HARD_TIMEOUT_S = 60


def limit_address_space():
    gigabytes = 4 << 30
    if not SANITIZED:
        resource.setrlimit(resource.RLIMIT_AS, (gigabytes, gigabytes))
    os.nice(5)


def run(command, stdin=b"", timeout=HARD_TIMEOUT_S):
    try:
        result = subprocess.run(command, input=stdin, capture_output=True, timeout=timeout,
                                preexec_fn=limit_address_space)
        return result.returncode, result.stdout, result.stderr
    except subprocess.TimeoutExpired:
        return "timeout", b"", b""


def family(encryption):
    return {"none": "plain", "R2": "rc4", "R3-40": "rc4", "R3": "rc4", "R4-RC4": "rc4",
            "R4-AES": "aes128", "R5": "aes256", "R6": "aes256"}[encryption]


class Reading:
    """What the readers make of one file opened with one password."""

    def __init__(self, path, password, truth):
        self.path, self.password = path, password
        rc, out, _ = run(["pdftotext", "-upw", password, path, "-"])
        self.poppler = out.decode("latin-1") if rc == 0 else None
        rc, out, _ = run(["mutool", "draw", "-q", "-F", "txt", "-p", password, "-o", "-", path])
        self.mupdf = out.decode("latin-1") if rc == 0 else None
        rc, _, _ = run(["qpdf", "--check", "--password=" + password, path])
        self.qpdf_clean = rc == 0
        self.qpdf = rc in (0, 3)
        self.values = pike_values(path, password) if self.qpdf else None
        tokens = [t for page in truth["pages"] for t in page]
        self.tokens = {t for t in tokens if all(text is not None and t in text for text in self.texts())}

    def texts(self):
        return [self.poppler, self.mupdf]

    def all_open(self, truth):
        tokens = [t for page in truth["pages"] for t in page]
        return self.qpdf and all(t is not None for t in self.texts()) and set(tokens) <= self.tokens


PIKE_SCRIPT = r"""
import json, sys, pikepdf
out = {}
try:
    pdf = pikepdf.open(sys.argv[1], password=sys.argv[2])
except Exception as error:
    print(json.dumps({"error": str(error)})); sys.exit(0)
def text(value):
    try:
        return str(value)
    except Exception:
        return repr(bytes(value))
def get(name, fetch):
    try:
        value = fetch()
        if value is not None:
            out[name] = value
    except Exception as error:
        out[name + "!"] = type(error).__name__
info = pdf.trailer.get("/Info")
for key in ("Title", "Subject", "Author", "Producer"):
    get(key, lambda: text(info["/" + key]) if info is not None and ("/" + key) in info else None)
root = pdf.Root
get("Outline", lambda: text(root.Outlines.First.Title) if "/Outlines" in root else None)
def annotation():
    for annot in pdf.pages[0].get("/Annots", []):
        if annot.get("/Subtype") == "/Text":
            return text(annot.Contents)
get("Annotation", annotation)
get("AnnotationName", lambda: next((text(a.NM) for a in pdf.pages[0].get("/Annots", [])
                                    if a.get("/Subtype") == "/Text" and "/NM" in a), None))
get("Field", lambda: text(root.AcroForm.Fields[0].V) if "/AcroForm" in root else None)
get("attachment", lambda: root.Names.EmbeddedFiles.Names[1].EF.F.read_bytes().decode("latin-1")
    if "/Names" in root else None)
get("xmp", lambda: root.Metadata.read_bytes().decode("latin-1") if "/Metadata" in root else None)
get("pages", lambda: len(pdf.pages))
print(json.dumps(out))
"""


def pike_values(path, password):
    rc, out, _ = run(["/usr/bin/python3", "-c", PIKE_SCRIPT, path, password])
    try:
        return json.loads(out) if rc == 0 else None
    except ValueError:
        return None


class Case:
    def __init__(self, seed, workdir, cli, deviations=None):
        self.seed, self.workdir, self.cli = seed, workdir, cli
        self.source = os.path.join(workdir, "doc.pdf")
        data, self.truth = generator.generate(seed, deviations)
        with open(self.source, "wb") as f:
            f.write(data)
        self.findings = []

    def finding(self, kind, detail, command, input_path=None):
        truth = self.truth
        deviations = ",".join(truth["deviations"]) or "none"
        key = f"{kind}/{family(truth['encryption'])}/{deviations}"
        self.findings.append({"seed": self.seed, "class": key, "kind": kind, "detail": detail[:400],
                              "deviations": truth["deviations"],
                              "command": command, "input": self.source,
                              "layout": truth["layout"], "encryption": truth["encryption"]})

    def cli_run(self, command, path, password, force=True):
        """heslovna-cli on one file: (exit code, stderr line, output path or None)."""
        suffix = "_enc.pdf" if command[0] == "encrypt" else "_dec.pdf"
        output = path[:-4] + suffix
        if os.path.exists(output):
            os.remove(output)
        time_file = os.path.join(self.workdir, "time.txt")
        argv = ["/usr/bin/time", "-f", "%e %M", "-o", time_file, self.cli] + command + ["-j", "1", path]
        shown = f"printf '%s\\n' {shell_quote(password)} | heslovna-cli {' '.join(command)} {os.path.basename(path)}"
        rc, _, err = run(argv, (password + "\n").encode())
        message = err.decode("utf-8", "replace").strip().replace(path, "FILE")
        if rc == "timeout":
            self.finding("timeout", f"over {HARD_TIMEOUT_S} s", shown, path)
            return rc, message, None
        try:
            with open(time_file) as f:
                fields = f.read().split()
            elapsed, peak_kb = float(fields[-2]), int(fields[-1])
        except (OSError, ValueError, IndexError):
            elapsed, peak_kb = 0.0, 0
        if elapsed > TIME_LIMIT_S:
            self.finding("slow", f"{elapsed:.1f} s", shown, path)
        if peak_kb > MEMORY_LIMIT_KB:
            self.finding("memory", f"{peak_kb // 1024} MB peak", shown, path)
        if rc not in (0, 1):
            self.finding("crash", f"exit {rc}: {message}", shown, path)
        written = os.path.exists(output)
        if (rc == 0) != written:
            self.finding("exit-status-disagrees", f"exit {rc}, copy {'written' if written else 'absent'}",
                         shown, path)
        return rc, message, output if written else None

    def check_copy(self, copy, password, reference, truth, label, shown, input_path):
        """Judges a written copy; returns whether it is faithful."""
        before = len(self.findings)
        self.judge_copy(copy, password, reference, truth, label, shown, input_path)
        return len(self.findings) == before

    def judge_copy(self, copy, password, reference, truth, label, shown, input_path):
        start = len(self.findings)
        reading = Reading(copy, password, truth)
        missing = sorted(reference.tokens - reading.tokens)
        if missing:
            self.finding(f"{label}-text-missing", "missing " + " ".join(missing), shown, input_path)
        if not reading.qpdf:
            self.finding(f"{label}-unreadable", "qpdf cannot open the copy", shown, input_path)
            return reading
        self.check_deleted(copy, password, truth, label, shown, input_path)
        self.check_values(reference.values or {}, reading.values or {}, truth, label, shown, input_path)
        if reference.qpdf_clean and len(self.findings) == start:
            # The catch-all, for what the named checks above did not see.
            differences = object_differences(reference.path, reference.password, copy, password, truth)
            if differences:
                self.finding(f"{label}-objects-differ", f"{len(differences)} object(s) differ, first "
                             + differences[0], shown, input_path)

    def check_deleted(self, copy, password, truth, label, shown, input_path):
        if not truth["deleted"]:
            return
        rc, out, _ = run(["qpdf", "--password=" + password, "--qdf", "--object-streams=disable",
                          "--decode-level=all", copy, "-"])
        leaked = [t for t in truth["deleted"] if t.encode() in out]
        if leaked:
            self.finding(f"{label}-deleted-text-kept", "kept " + " ".join(leaked), shown, input_path)

    def check_values(self, original, copied, truth, label, shown, input_path):
        expected = dict(truth["strings"])
        if "attachment" in truth:
            expected["attachment"] = truth["attachment"]
        for key, value in expected.items():
            if original.get(key) != value:
                continue  # the readers do not agree with the generator: no judgement
            if copied.get(key) != value:
                self.finding(f"{label}-value-differs", f"{key}: {copied.get(key)!r:.80} for {value!r:.80}",
                             shown, input_path)
        if "xmp" in truth and truth["xmp"] in (original.get("xmp") or ""):
            if copied.get("xmp") != original.get("xmp"):
                self.finding(f"{label}-xmp-differs", f"{(copied.get('xmp') or '')[:60]!r}", shown, input_path)
        if original.get("AnnotationName") and copied.get("AnnotationName") != original.get("AnnotationName"):
            self.finding(f"{label}-annotation-lost", f"NM {copied.get('AnnotationName')!r}", shown, input_path)

    def wrong_password(self, path, truth, label):
        rc, message, output = self.cli_run(["decrypt"], path, truth["wrong"])
        if output is not None or rc == 0:
            self.finding(f"{label}-wrong-password-opens", f"exit {rc}", f"wrong password on {label}", path)

    def run(self):
        truth = self.truth
        encrypted = truth["encryption"] != "none"
        password = truth["user"] if encrypted else ""
        original = Reading(self.source, password, truth)
        if encrypted:
            self.remove_protection(original, truth)
        else:
            self.protect(self.source, original, truth, "protect")
        return self.findings

    def remove_protection(self, original, truth):
        if truth["user"]:
            self.wrong_password(self.source, truth, "decrypt")
        passwords = [("decrypt", truth["user"])]
        if self.seed % 3 == 0:
            passwords.append(("decrypt-owner", truth["owner"]))
        for label, password in passwords:
            rc, message, copy = self.cli_run(["decrypt"], self.source, password)
            shown = f"printf '%s\\n' {shell_quote(password)} | heslovna-cli decrypt doc.pdf"
            if copy is None:
                if original.all_open(truth):
                    self.finding(f"{label}-refused-readable", first_line(message), shown)
                continue
            if label != "decrypt":
                continue  # the owner's password: that it opens is what counts
            if self.check_copy(copy, "", original, truth, label, shown, self.source):
                # The unprotected copy protected again: the round trip a user makes.
                kept = os.path.join(self.workdir, "plain.pdf")
                shutil.move(copy, kept)
                self.protect(kept, original, truth, "reprotect")

    def protect(self, path, original, truth, label):
        password = "pw%d" % self.seed
        command = ["encrypt", "--aes256"] if self.seed % 2 else ["encrypt"]
        rc, message, copy = self.cli_run(command, path, password)
        shown = f"printf '%s\\n' {password} | heslovna-cli {' '.join(command)} {os.path.basename(path)}"
        if copy is None:
            if original.all_open(truth):
                self.finding(f"{label}-refused-readable", first_line(message), shown, path)
            return
        self.check_copy(copy, password, original, truth, label, shown, path)
        if run(["qpdf", "--check", "--password=w" + password + "z", copy])[0] != 2:
            self.finding(f"{label}-copy-opens-with-wrong-password", "qpdf opens it", shown, path)
        self.wrong_password(copy, dict(truth, wrong="w" + password + "z"), label + "-copy")


def object_differences(reference_path, reference_password, copy_path, copy_password, truth):
    """Objects the document reaches whose values differ between the
    original and the copy as qpdf reads them, less where the document's
    deviation leaves qpdf no better a judge than we are: the value of a
    damaged string, an XMP packet stored in the clear that qpdf decrypts
    into noise, and data cut short by a wrong /Length."""
    try:
        reference = compare_pdf_objects.load(reference_path, reference_password)
        candidate = compare_pdf_objects.load(copy_path, copy_password)
    except SystemExit as error:  # qpdf cannot read one of them
        return [f"qpdf: {str(error)[:150]}"]
    skipped = compare_pdf_objects.structural_numbers(reference)
    live = compare_pdf_objects.reachable(reference)
    differences = []
    for key, entry in reference.items():
        if key not in live or key in skipped or entry.get("value", 0) is None:
            continue
        if key not in candidate:
            differences.append(f"{key}: missing")
            continue
        expected, got = compare_pdf_objects.comparable(entry), compare_pdf_objects.comparable(candidate[key])
        got = compare_pdf_objects.without_added_extension(expected, got)
        if "damaged-string" in truth["deviations"] and isinstance(expected, dict) and "/NM" in expected:
            expected, got = without(expected, "/T"), without(got, "/T")
        if is_clear_packet(expected, got, truth) or is_short_read(expected, got, truth):
            continue
        if not compare_pdf_objects.same_value(expected, got):
            differences.append(f"{key}: {json.dumps(expected)[:150]} -> {json.dumps(got)[:150]}")
    return differences


def without(value, key):
    return {k: v for k, v in value.items() if k != key} if isinstance(value, dict) else value


def is_clear_packet(expected, got, truth):
    metadata = isinstance(expected, dict) and expected.get("dict", {}).get("/Type") == "/Metadata"
    clear = bool({"clear-metadata", "encrypt-metadata-false"} & set(truth["deviations"]))
    packet = isinstance(got, dict) and str(got.get("data", "")).startswith("PD94cGFja2V0")  # "<?xpacket"
    return metadata and clear and packet


def is_short_read(expected, got, truth):
    """A stream whose /Length is short: qpdf takes as much data as the
    length says (for AES-256, less than a block reads as nothing, with no
    warning) where the copy keeps the data up to "endstream", whose page
    text the text check has already compared with the document's."""
    short = bool({"length-short", "length-zero"} & set(truth["deviations"]))
    streams = isinstance(expected, dict) and isinstance(got, dict) and "data" in expected and "data" in got
    return short and streams and without(expected, "data") == without(got, "data") and \
        len(str(expected["data"])) < len(str(got["data"]))


def first_line(message):
    line = (message.splitlines() or ["(no message)"])[0]
    return re.sub(r"\s+", " ", line)


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def run_case(seed, cli, scratch, deviations=None):
    """One document through every check; its findings point at a kept copy of the input."""
    workdir = tempfile.mkdtemp(prefix=f"seed{seed}-", dir=scratch)
    try:
        case = Case(seed, workdir, cli, deviations)
        findings = case.run()
        if findings:
            name = f"{seed}-{'+'.join(case.truth['deviations']) or 'none'}.pdf"
            keep = os.path.join(scratch, "inputs", name)
            os.makedirs(os.path.dirname(keep), exist_ok=True)
            shutil.copy(case.source, keep)
            for finding in findings:
                finding["input"] = keep
        return case.truth, findings
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


def minimised(seed, cli, scratch, truth, findings):
    """Each finding moved to the smallest set of the document's deviations
    (none, or one of two) that still shows the same kind of finding."""
    deviations = truth["deviations"]
    subsets = [[]] + ([[d] for d in deviations] if len(deviations) > 1 else [])
    pending = {f["kind"] for f in findings}
    replacement = {}
    for subset in subsets:
        if not pending:
            break
        _, found = run_case(seed, cli, scratch, subset)
        for finding in found:
            if finding["kind"] in pending:
                replacement[finding["kind"]] = finding
                pending.discard(finding["kind"])
    return [replacement.get(f["kind"], f) for f in findings]


def run_seed(seed, cli, scratch, minimise=True):
    try:
        truth, findings = run_case(seed, cli, scratch)
        if findings and truth["deviations"] and minimise:
            findings = minimised(seed, cli, scratch, truth, findings)
        return seed, truth, findings
    except Exception as error:  # a fault of the runner or the generator, not of the program
        return seed, None, [{"seed": seed, "class": "runner-error", "kind": "runner-error", "deviations": [],
                             "detail": repr(error)[:300], "command": "", "input": ""}]


def class_directory(key):
    return re.sub(r"[^A-Za-z0-9.,+-]+", "_", key)[:150]


def write_findings(directory, results, known):
    if os.path.exists(os.path.join(directory, "summary.json")):
        shutil.rmtree(directory)  # the last run's findings
    os.makedirs(directory, exist_ok=True)
    classes = {}
    for _, _, findings in results:
        for finding in findings:
            classes.setdefault(finding["class"], []).append(finding)
    summary = []
    for key, members in sorted(classes.items()):
        smallest = min(members, key=lambda f: os.path.getsize(f["input"]) if os.path.exists(f["input"]) else 1 << 40)
        target = os.path.join(directory, class_directory(key))
        os.makedirs(target, exist_ok=True)
        if os.path.exists(smallest["input"]):
            shutil.copy(smallest["input"], os.path.join(target, "input.pdf"))
        deviations = ",".join(smallest["deviations"])
        truth = generator.generate(smallest["seed"], smallest["deviations"])[1] if key != "runner-error" else {}
        with open(os.path.join(target, "truth.json"), "w") as f:
            json.dump(truth, f, indent=1)
        with open(os.path.join(target, "command.txt"), "w") as f:
            f.write(f"# input.pdf is: generator.py {smallest['seed']} input.pdf '{deviations}'\n"
                    f"# doc.pdf below is input.pdf; _dec.pdf/_enc.pdf are heslovna-cli's copies\n"
                    + smallest["command"] + "\n")
        line = f"{key}: {smallest['detail']} (seed {smallest['seed']}, {len(members)} finding(s))"
        with open(os.path.join(target, "classification.txt"), "w") as f:
            f.write(line + "\n")
        summary.append({"class": key, "count": len(members), "known": key in known,
                        "seeds": sorted({m["seed"] for m in members})[:50], "example": smallest})
    with open(os.path.join(directory, "summary.json"), "w") as f:
        json.dump(summary, f, indent=1)
    return summary


def read_known(path):
    if not path:
        return set()
    with open(path) as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


def parse_seeds(text):
    """"11:70,2084" gives 11 to 70 and 2084."""
    seeds = []
    for part in text.split(","):
        first, _, last = part.partition(":")
        seeds.extend(range(int(first), int(last or first) + 1))
    return seeds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--seeds", default="1:50")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--findings")
    parser.add_argument("--known")
    parser.add_argument("--time-limit", type=float, default=0,
                        help="stop taking up new documents after this many seconds")
    options = parser.parse_args()
    seeds = parse_seeds(options.seeds)
    known = read_known(options.known)
    cli = os.path.abspath(options.cli)
    scratch = tempfile.mkdtemp(prefix="heslovna-oracle-")
    results = []
    try:
        with concurrent.futures.ProcessPoolExecutor(options.jobs) as pool:
            futures = [pool.submit(run_seed, seed, cli, scratch) for seed in seeds]
            started = time.monotonic()
            for future in concurrent.futures.as_completed(futures):
                if future.cancelled():
                    continue
                results.append(future.result())
                if options.time_limit and time.monotonic() - started > options.time_limit:
                    for pending in futures:
                        pending.cancel()
                if len(results) % 500 == 0:
                    print(f"{len(results)} documents", file=sys.stderr, flush=True)
        directory = options.findings or os.path.join(scratch, "findings")
        summary = write_findings(directory, results, known)
    finally:
        if options.findings:
            shutil.rmtree(scratch, ignore_errors=True)
    documents = len(results)
    new = [entry for entry in summary if not entry["known"]]
    print(f"{documents} documents, {sum(e['count'] for e in summary)} findings in {len(summary)} classes "
          f"({len(summary) - len(new)} known)")
    for entry in summary:
        state = "known" if entry["known"] else "NEW"
        print(f"  {state:5} {entry['count']:5}  {entry['class']}: {entry['example']['detail'][:120]}")
    return 1 if new else 0


if __name__ == "__main__":
    sys.exit(main())
