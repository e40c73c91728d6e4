#!/usr/bin/env python3
"""Damaged inputs: how many heslovna-cli writes, how many qpdf and mutool write,
and whether what heslovna-cli writes is as good as its input allows.

Usage: damaged_inputs.py HESLOVNA_CLI WORK_DIR [--per-kind N] [--sources A,B] [--damage A,B] [--seed S]
                         [--markdown FILE] [--check]

Makes a seeded set of damaged variants of several kinds of document (plain
and password-protected: classic table, compressed, object streams,
linearized, incremental update; AES-128, AES-256, RC4, and AES-128 and RC4
with page content stored without a filter) in every category of damage
below, and every one cut short at 40-90 % of its length. Plain variants are protected (heslovna-cli encrypt, qpdf
--encrypt, mutool clean -E), protected ones are unprotected (heslovna-cli
decrypt, qpdf --decrypt, mutool clean -p), password "heslo". For each file
heslovna-cli writes:

- qpdf --check finds no error in the output that it does not find in the input,
- its page count equals what qpdf's recovery of the input finds (mutool's when
  qpdf cannot open the input),
- pdftotext gives the same text as for qpdf's rewrite of the same input
  (mutool's when qpdf writes none).

Counts crashes, hangs and files left behind by a refusal, and for every
tool the complete copies: written files whose every page and page content
survived (qpdf writes pages or content lost to the damage as null) and
that carry nine in ten of the document's lines of text, and each tool's wall
time and peak memory (GNU time). With --check the exit
status is 1 when any of these happens or heslovna-cli writes fewer such
complete files than qpdf in either group. Besides the totals, the table gives
the complete copies of each tool per kind of damage and group.
"""
import argparse
import json
from collections import Counter
import os
import random
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tools"))
import pdf_samples  # noqa: E402

PASSWORD = "heslo"
TIMEOUT = 60


def run(args, timeout=TIMEOUT, stdin=None):
    try:
        result = subprocess.run(args, input=stdin, capture_output=True, timeout=timeout)
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")
    except subprocess.TimeoutExpired:
        return None, "timeout"


class Costs:
    """Wall time and peak memory (GNU time) of each tool, per group."""

    def __init__(self):
        self.runs = {}

    def run(self, key, args, stdin=None):
        measured = os.path.join(os.path.dirname(args[-1]) or ".", ".time")
        status, output = run(["/usr/bin/time", "-f", "%e %M", "-o", measured] + args, stdin=stdin)
        seconds, kilobytes = float(TIMEOUT), 0
        if status is not None and os.path.exists(measured):
            fields = open(measured).read().split()
            if len(fields) >= 2 and re.match(r"^[0-9.]+$", fields[-2]):
                seconds, kilobytes = float(fields[-2]), int(fields[-1])
            os.remove(measured)
        self.runs.setdefault(key, []).append((seconds, kilobytes))
        return status, output

    def row(self, key):
        found = self.runs.get(key, [])
        if not found:
            return "– | – | –"
        times = sorted(t for t, _ in found)
        return (f"{sum(times):.1f} | {times[len(times) // 2]:.2f} / {times[-1]:.2f} | "
                f"{max(m for _, m in found) / 1024:.0f}")


COSTS = Costs()


# Sources --------------------------------------------------------------------

def text_pdf(pages):
    """Pages with several lines of text each, a title, an outline."""
    return pdf_samples.sample_pdf(pages, lines=12, info=b"<< /Title (Poskozeny dokument) /Author (heslovna bench) "
                                                         b"/Producer (damaged_inputs.py) >>")


def with_update(data):
    """Appends an incremental update: a new title and new text on page 1."""
    content = b"BT /F1 12 Tf 72 760 Td (Strana 1 po zmene) Tj ET"
    out = bytearray(data)
    previous = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    size = int(re.findall(rb"/Size (\d+)", data)[-1])
    info_at = len(out)
    out += b"4 0 obj\n<< /Title (Zmeneny dokument) /Producer (damaged_inputs.py) >>\nendobj\n"
    content_at = len(out)
    out += b"7 0 obj\n<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream\nendobj\n"
    xref = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n4 1\n%010d 00000 n \n7 1\n%010d 00000 n \n" % (info_at, content_at)
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 4 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (size, previous, xref)
    return bytes(out)


def make_sources(work):
    plain = os.path.join(work, "plain.pdf")
    with open(plain, "wb") as out:
        out.write(text_pdf(6))
    with open(os.path.join(work, "incremental.pdf"), "wb") as out:
        out.write(with_update(text_pdf(6)))
    sources = {"plain": (plain, False), "incremental": (os.path.join(work, "incremental.pdf"), False)}
    qpdf_made = {
        "compressed": ([], False),
        "objstm": (["--object-streams=generate"], False),
        "linearized": (["--linearize"], False),
        "aes128": (["--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=y", "--"], True),
        "aes256": (["--encrypt", PASSWORD, PASSWORD, "256", "--"], True),
        "rc4": (["--allow-weak-crypto", "--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=n", "--"], True),
        "aes256_objstm": (["--object-streams=generate", "--encrypt", PASSWORD, PASSWORD, "256", "--"], True),
        "aes128_linearized": (["--linearize", "--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=y", "--"], True),
    }
    # Page content stored without a filter: a cut file's ciphertext then
    # reaches the copy unless the reader notices it is still encrypted.
    uncompressed = {
        "aes128_uncompressed": ["--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=y", "--"],
        "rc4_uncompressed": ["--allow-weak-crypto", "--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=n", "--"],
    }
    for name, arguments in uncompressed.items():
        path = os.path.join(work, name + ".pdf")
        subprocess.run(["qpdf", "--static-id", "--static-aes-iv", "--compress-streams=n", "--decode-level=all"] +
                       arguments + [plain, path], check=True)
        sources[name] = (path, True)
    for name, (arguments, encrypted) in qpdf_made.items():
        path = os.path.join(work, name + ".pdf")
        stored = os.path.join(HERE, "sources", name + ".pdf")
        if os.path.exists(stored):
            # qpdf draws AES-256 salts and keys at random whatever it is
            # told: these were made by the same command once and kept.
            shutil.copyfile(stored, path)
        else:
            # Fixed identifiers and initialisation vectors keep the set reproducible.
            subprocess.run(["qpdf", "--static-id", "--static-aes-iv", "--compress-streams=y"] + arguments +
                           [plain, path], check=True)
        sources[name] = (path, encrypted)
    return sources


# Damage ---------------------------------------------------------------------

def last(data, token):
    return data.rfind(token)


def flip(data, rng):
    for _ in range(rng.randint(1, 20)):
        data[rng.randrange(len(data))] = rng.randrange(256)


def truncate(data, rng):
    del data[rng.randrange(len(data) * 3 // 5, len(data)):]


def cut_tail(data, rng):
    """A download cut short just before the final table or trailer."""
    marks = [last(data, b"xref"), last(data, b"trailer"), last(data, b"startxref")]
    marks = [m for m in marks if m > 0]
    del data[rng.choice(marks) if marks else len(data) - 20:]


def cut_last_object(data, rng):
    """Cut inside the last object before the table."""
    end = last(data, b"endobj")
    start = data.rfind(b" obj", 0, end)
    if start < 0 or end < 0:
        return truncate(data, rng)
    del data[rng.randrange(start + 4, end):]


def shift(data, rng):
    """Every offset off by the same amount: bytes added after the header line."""
    at = data.find(b"\n") + 1
    data[at:at] = b"%" + bytes(rng.choice(b"abcdefgh ") for _ in range(rng.randint(1, 300))) + b"\n"


def junk_prefix(data, rng):
    header = (b"From: someone@example.org\r\nSubject: dokument\r\nContent-Type: application/pdf\r\n"
              b"X-Padding: " + b"x" * rng.randint(0, 1500) + b"\r\n\r\n")
    data[0:0] = header[:rng.randint(20, len(header))]


def wrong_startxref(data, rng):
    at = last(data, b"startxref")
    match = re.match(rb"startxref\s+(\d+)", bytes(data[at:at + 40])) if at >= 0 else None
    if not match:
        return flip(data, rng)
    number = str(rng.choice([0, rng.randrange(len(data)), rng.randrange(10 ** 6, 10 ** 8)])).encode()
    data[at + match.start(1):at + match.end(1)] = number


def damage_table(data, rng):
    """Digits changed in the cross-reference table or stream."""
    at = data.find(b"xref")
    if at < 0 or rng.random() < 0.3:
        at = data.find(b"/XRef")
    if at < 0:
        return flip(data, rng)
    for i in range(at, min(len(data), at + rng.randint(40, 400))):
        if rng.random() < 0.2:
            data[i] = ord(str(rng.randrange(10))) if chr(data[i]).isdigit() else data[i] ^ rng.randrange(1, 256)


def wrong_update(data, rng):
    """An appended update (a new document information dictionary) whose
    table points a few bytes past its object."""
    text = bytes(data)
    previous = re.findall(rb"startxref\s+(\d+)", text)
    root = re.findall(rb"/Root \d+ \d+ R", text)
    if not previous or not root:
        return flip(data, rng)
    size = max(int(n) for n in re.findall(rb"/Size (\d+)", text) or [b"100"])
    info = re.findall(rb"/Info (\d+) 0 R", text)
    number = int(info[-1]) if info else size
    keys = root[-1] + b" /Info %d 0 R" % number
    for pattern in (rb"/Encrypt \d+ \d+ R", rb"/ID ?\[ ?<[0-9a-fA-F]*> ?<[0-9a-fA-F]*> ?\]"):
        found = re.findall(pattern, text)
        if found:
            keys += b" " + found[-1]
    at = len(data)
    data += b"%d 0 obj\n<< /Trapped /False >>\nendobj\n" % number
    xref = len(data)
    data += (b"xref\n0 1\n0000000000 65535 f \n%d 1\n%010d 00000 n \ntrailer\n<< /Size %d %s /Prev %s >>\n"
             b"startxref\n%d\n%%%%EOF\n" % (number, at + rng.randint(3, 30), max(size, number + 1), keys, previous[-1], xref))


def splice(data, rng):
    start = rng.randrange(len(data))
    chunk = data[start:start + rng.randint(1, 400)]
    at = rng.randrange(len(data))
    data[at:rng.randrange(at, min(len(data), at + 400))] = chunk


def zero(data, rng):
    start = rng.randrange(len(data))
    data[start:start + rng.randint(1, 500)] = b"\0" * rng.randint(1, 500)


def text_mode(data, rng):
    """A transfer in text mode: every line end becomes CR LF."""
    data[:] = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def cut_share(data, rng):
    """A download cut short anywhere between 40 and 90 % of its length."""
    del data[len(data) * rng.randint(40, 90) // 100:]


DAMAGE = [flip, truncate, cut_tail, cut_last_object, shift, junk_prefix, wrong_startxref, damage_table,
          wrong_update, splice, zero, text_mode]
# Added later: drawn from a random generator of their own, so that the cases
# above stay the same.
LATER_DAMAGE = [cut_share]
LATER_SOURCES = {"aes128_uncompressed", "rc4_uncompressed"}


def plan(sources, seed, damage_filter):
    """(damage, source name, random generator) for every variant kind."""
    first, later = random.Random(seed), random.Random(seed + 1)
    cases = [(d, n, first) for d in DAMAGE for n in sorted(sources) if n not in LATER_SOURCES]
    cases += [(d, n, later) for d in DAMAGE + LATER_DAMAGE for n in sorted(sources)
              if d in LATER_DAMAGE or n in LATER_SOURCES]
    return [c for c in cases if not damage_filter or c[0].__name__ in damage_filter]


# One case -------------------------------------------------------------------

def listing(folder):
    return set(os.listdir(folder))


def normalised_errors(report):
    """qpdf --check's complaints that matter, without file names and offsets."""
    found = set()
    for line in report.splitlines():
        if not line.startswith(("WARNING", "ERROR")):
            continue
        # Without the file's name, which may itself contain one of the words
        # ("name: ...", "name (object ...)" or "name, object ...").
        line = re.sub(r"^(WARNING|ERROR): \S+?(:| \(|,)", r"\1:\2", line)
        if not ("ERROR" in line or "damaged" in line or "reconstruct" in line or "xref" in line.lower()):
            continue
        line = re.sub(r"\(offset \d+\)|offset \d+", "", line)
        found.add(line.strip())
    return found


def complete_copy(path, password, source_text):
    """A complete copy: every page with its content, and the document's own
    text, nine in ten of its lines (a copy of noise has pages with content
    too: a peer "decrypts" a file whose key it could not know so)."""
    if not pages_complete(path, password):
        return False
    lines = [line.strip() for line in (source_text or "").splitlines() if line.strip()]
    written = text_of(path, password)
    if not lines:
        return True
    if written is None:
        return False
    have = {line.strip() for line in written.splitlines()}
    return sum(line in have for line in lines) * 10 >= len(lines) * 9


def pages_complete(path, password):
    """Whether every page of a written file is a page dictionary with
    content, and every content stream it names is there (qpdf writes lost
    pages or content as null, or drops the reference; every page of the
    sources has content)."""
    try:
        found = json.loads(subprocess.run(["qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf",
                                           "--password=" + password, path],
                                          capture_output=True, timeout=TIMEOUT).stdout.decode(errors="replace"))
    except (ValueError, subprocess.TimeoutExpired):
        return False
    objects = found["qpdf"][1]
    for page in found["pages"]:
        page_object = objects.get("obj:" + page["object"], {})
        if not isinstance(page_object.get("value"), dict):
            return False
        if not page["contents"]:
            return False
        for content in page["contents"]:
            if "stream" not in objects.get("obj:" + content, {}):
                return False
    return bool(found["pages"])


def input_stream_faulty(case, number):
    """Whether object `number` of the input itself has stream data that does
    not decode (qpdf --check stops before some of what it would find)."""
    status, output = run(["qpdf", "--password=" + PASSWORD, "--show-object=%d" % number, "--filtered-stream-data", case])
    if status in (0, 3):
        return "error decoding stream data for object %d " % number in output
    status, output = run(["mutool", "show", "-p", PASSWORD, "-b", case, str(number)])
    return "error" in output


def page_count(path, password):
    status, output = run(["qpdf", "--show-npages", "--password=" + password, path])
    if status in (0, 3) and int(output.split()[0]) > 0:
        return int(output.split()[0]), "qpdf"
    status, output = run(["mutool", "info", "-p", password, path])
    match = re.search(r"Pages: (\d+)", output)
    return (int(match.group(1)), "mutool") if status == 0 and match else (None, None)


def text_of(path, password):
    status, output = run(["pdftotext", "-q", "-upw", password, path, "-"])
    return output if status == 0 else None


def peer_writes(tool, path, encrypted, output, group):
    if tool == "qpdf":
        args = (["qpdf", "--password=" + PASSWORD, "--decrypt", path, output] if encrypted else
                ["qpdf", "--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=y", "--", path, output])
        ok = (0, 3)
    else:
        args = (["mutool", "clean", "-D", "-p", PASSWORD, path, output] if encrypted else
                ["mutool", "clean", "-E", "aes-128", "-U", PASSWORD, "-O", PASSWORD, path, output])
        ok = (0,)
    status, _ = COSTS.run((group, tool), args)
    written = status in ok and os.path.exists(output) and os.path.getsize(output) > 0
    return written


def judge(case, encrypted, output, peer_outputs, tally):
    """Compares heslovna's output with its input and the peers' recovery."""
    out_password = "" if encrypted else PASSWORD
    input_status, input_report = run(["qpdf", "--check", "--password=" + PASSWORD, case])
    if input_status == 2 and peer_outputs[1]:
        # qpdf cannot open the input at all: its faults show in mutool's
        # copy of it (same object numbers, streams as they were).
        input_report += run(["qpdf", "--check", "--password=" + ("" if encrypted else PASSWORD), peer_outputs[1]])[1]
    status, output_report = run(["qpdf", "--check", "--password=" + out_password, output])
    new = normalised_errors(output_report) - normalised_errors(input_report)
    # Content carried through as damaged as it was in the input.
    new = {error for error in new
           if not (re.search(r"content stream object (\d+) 0\): errors while decoding", error) and
                   input_stream_faulty(case, int(re.search(r"content stream object (\d+) 0", error).group(1))))}
    if status not in (0, 3) and not new:
        new = {"qpdf --check failed"} if "errors detected" not in output_report else new
    problems = []
    if new:
        problems.append("check: " + "; ".join(sorted(new))[:300])
    pages, oracle = page_count(case, PASSWORD)
    ours, _ = page_count(output, out_password)
    if pages is None:
        tally["no page oracle"] += 1
    elif ours != pages:
        problems.append(f"pages {ours} != {oracle} {pages}")
    reference = next((p for p in peer_outputs if p), None)
    if reference is None:
        tally["no text oracle"] += 1
    else:
        expected = text_of(reference, "" if encrypted else PASSWORD)
        ours = text_of(output, out_password)
        if expected is not None and ours != expected:
            tally["text not equal"] += 1
            # Text the peer recovered and we did not; more text is no harm.
            lacking = Counter(expected.splitlines()) - Counter((ours or "").splitlines())
            if lacking:
                problems.append(f"text lacks {sum(lacking.values())} lines of " +
                                ("qpdf" if reference == peer_outputs[0] else "mutool") + "'s")
    return problems


def intact(path, password, source_pages, source_text):
    """Whether a written file has the undamaged document's pages and text."""
    pages, _ = page_count(path, password)
    return pages == source_pages and text_of(path, password) == source_text


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cli")
    parser.add_argument("work")
    parser.add_argument("--per-kind", type=int, default=4, help="variants per source and kind of damage")
    parser.add_argument("--sources", help="only these kinds of input (comma-separated)")
    parser.add_argument("--seed", type=int, default=20261215)
    parser.add_argument("--damage", help="only these kinds of damage (comma-separated)")
    parser.add_argument("--markdown", help="write the table to this file")
    parser.add_argument("--check", action="store_true")
    options = parser.parse_args()
    cli = os.path.abspath(options.cli)
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    sources = make_sources(options.work)
    if options.sources:
        sources = {name: sources[name] for name in options.sources.split(",")}

    groups = {False: "plain (protect)", True: "protected (remove)"}
    counts = {g: {k: 0 for k in ("cases", "ours", "qpdf", "mutool", "crash", "hang", "left", "worse",
                                 "no page oracle", "no text oracle", "text not equal", "ours intact",
                                 "qpdf intact", "mutool intact", "ours complete", "qpdf complete",
                                 "mutool complete")} for g in groups.values()}
    originals = {name: (page_count(path, PASSWORD)[0], text_of(path, PASSWORD)) for name, (path, _) in sources.items()}
    by_kind = {}
    complete_by_kind = {}  # (damage, group): complete copies of each tool
    failures = []
    index = 0
    for damage, name, rng in plan(sources, options.seed, options.damage.split(",") if options.damage else None):
        path, encrypted = sources[name]
        for _ in range(options.per_kind):
            index += 1
            group = groups[encrypted]
            tally = counts[group]
            folder = os.path.join(options.work, f"case-{index:04d}")
            os.makedirs(folder)
            case = os.path.join(folder, "in.pdf")
            data = bytearray(open(path, "rb").read())
            damage(data, rng)
            with open(case, "wb") as out:
                out.write(data)
            label = f"#{index} {name}/{damage.__name__}"
            tally["cases"] += 1
            kind = by_kind.setdefault(damage.__name__, {"cases": 0, "ours": 0, "qpdf": 0, "mutool": 0})
            kind["cases"] += 1
            complete = complete_by_kind.setdefault((damage.__name__, group),
                                                   {"cases": 0, "ours": 0, "qpdf": 0, "mutool": 0})
            complete["cases"] += 1

            before = listing(folder)
            command = "decrypt" if encrypted else "encrypt"
            status, message = COSTS.run((group, "heslovna"), [cli, command, "--force", case],
                                        stdin=PASSWORD.encode())
            output = os.path.join(folder, "in_dec.pdf" if encrypted else "in_enc.pdf")
            left = listing(folder) - before
            peers = os.path.join(folder, "peers")
            os.makedirs(peers)
            peer_outputs = []
            for tool in ("qpdf", "mutool"):
                written_by_peer = os.path.join(peers, tool + ".pdf")
                if peer_writes(tool, case, encrypted, written_by_peer, group):
                    tally[tool] += 1
                    kind[tool] += 1
                    peer_outputs.append(written_by_peer)
                    if complete_copy(written_by_peer, "" if encrypted else PASSWORD, originals[name][1]):
                        tally[tool + " complete"] += 1
                        complete[tool] += 1
                    if intact(written_by_peer, "" if encrypted else PASSWORD, *originals[name]):
                        tally[tool + " intact"] += 1
                else:
                    peer_outputs.append(None)
            if status is None:
                tally["hang"] += 1
                failures.append(f"{label}: hang")
            elif status < 0 or status > 2:
                tally["crash"] += 1
                failures.append(f"{label}: exit status {status}")
            elif status == 0:
                tally["ours"] += 1
                kind["ours"] += 1
                if complete_copy(output, "" if encrypted else PASSWORD, originals[name][1]):
                    tally["ours complete"] += 1
                    complete["ours"] += 1
                if intact(output, "" if encrypted else PASSWORD, *originals[name]):
                    tally["ours intact"] += 1
                problems = judge(case, encrypted, output, peer_outputs, tally)
                if left != {os.path.basename(output)}:
                    problems.append(f"left {sorted(left)}")
                if problems:
                    tally["worse"] += 1
                    failures.append(f"{label}: " + "; ".join(problems))
            elif left or not message.strip():
                tally["left"] += 1
                failures.append(f"{label}: refusal left {sorted(left)} / message {message.strip()!r}")

    lines = ["| inputs | cases | Heslovna written | refused | qpdf written | refused | mutool written | refused |"
             " crashes | hangs | left behind | worse outputs |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for group, tally in counts.items():
        n = tally["cases"]
        lines.append(f"| {group} | {n} | {tally['ours']} | {n - tally['ours']} | {tally['qpdf']} | "
                     f"{n - tally['qpdf']} | {tally['mutool']} | {n - tally['mutool']} | {tally['crash']} | "
                     f"{tally['hang']} | {tally['left']} | {tally['worse']} |")
    lines += ["", "| inputs | complete copies (every page, its content, the document's text): Heslovna | qpdf | mutool |", "|---|---|---|---|"]
    for group, t in counts.items():
        lines.append(f"| {group} | {t['ours complete']} | {t['qpdf complete']} | {t['mutool complete']} |")
    lines += ["", "| damage | cases | Heslovna | qpdf | mutool |", "|---|---|---|---|---|"]
    for kind, tally in by_kind.items():
        lines.append(f"| {kind} | {tally['cases']} | {tally['ours']} | {tally['qpdf']} | {tally['mutool']} |")
    lines += ["", "| damage | inputs | cases | complete copies: Heslovna | qpdf | mutool |", "|---|---|---|---|---|---|"]
    for (kind, group), tally in complete_by_kind.items():
        lines.append(f"| {kind} | {group} | {tally['cases']} | {tally['ours']} | {tally['qpdf']} | {tally['mutool']} |")
    lines += ["", "| inputs | intact copies: Heslovna | qpdf | mutool | Heslovna text not equal to the peer's |"
                  " without page oracle | without text oracle |", "|---|---|---|---|---|---|---|"]
    for group, t in counts.items():
        lines.append(f"| {group} | {t['ours intact']} | {t['qpdf intact']} | {t['mutool intact']} | "
                     f"{t['text not equal']} | {t['no page oracle']} | {t['no text oracle']} |")
    lines += ["", "| inputs | tool | total s | median / max s | peak MB (max) |", "|---|---|---|---|---|"]
    for group in counts:
        for tool in ("heslovna", "qpdf", "mutool"):
            lines.append(f"| {group} | {tool} | {COSTS.row((group, tool))} |")
    table = "\n".join(lines)
    print(table)
    for failure in failures:
        print("FAIL", failure)
    if options.markdown:
        with open(options.markdown, "w") as out:
            out.write(table + "\n")
    # A copy with a page or page content turned null counts as lost: such
    # files are refused here on purpose.
    behind = [g for g, t in counts.items() if t["ours complete"] < t["qpdf complete"]]
    for group in behind:
        print(f"FAIL {group}: Heslovna writes fewer complete files than qpdf")
    return 1 if options.check and (failures or behind) else 0


if __name__ == "__main__":
    sys.exit(main())
