#!/usr/bin/env python3
"""Compares the objects of two PDF files as qpdf reads them.

Usage: compare_pdf_objects.py [--password=PW] [--candidate-password=PW] REFERENCE CANDIDATE

Every object of REFERENCE (opened with the password, so decrypted) that
the document reaches from its trailer must appear in CANDIDATE under the same number with the same value: strings
byte for byte, numbers (reals to six decimals), stream dictionaries and decoded stream data. Objects that
only describe the file's structure are skipped: the encryption
dictionary, cross-reference and object streams, linearization data. The
stream /Length and /Filter entries may differ (a writer may re-encode).
Exits 0 when equal, 1 with a list of differences otherwise.
"""
import json
import re
import subprocess
import sys

STRUCTURAL_TYPES = {"/XRef", "/ObjStm"}
IGNORED_STREAM_KEYS = {"/Length", "/Filter", "/DecodeParms"}


def load(path, password=None):
    command = ["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline",
               "--decode-level=generalized"]
    if password is not None:
        command.append("--password=" + password)
    command.append(path)
    result = subprocess.run(command, capture_output=True, check=False)
    if result.returncode not in (0, 3):
        sys.exit(f"qpdf could not read {path}: {result.stderr.decode(errors='replace')}")
    return json.loads(result.stdout)["qpdf"][1]


def structural_numbers(objects):
    numbers = set()
    trailer = objects.get("trailer", {}).get("value", {})
    encrypt = trailer.get("/Encrypt")
    if isinstance(encrypt, str) and encrypt.endswith(" R"):
        numbers.add("obj:" + encrypt)
    for key, entry in objects.items():
        body = entry.get("stream", {}).get("dict") or entry.get("value")
        if isinstance(body, dict):
            if body.get("/Type") in STRUCTURAL_TYPES or "/Linearized" in body:
                numbers.add(key)
    return numbers


REFERENCE = re.compile(r"^(\d+) (\d+) R$")


def reachable(objects):
    seen = set()
    # The old encryption (and what only it reaches, like indirect crypt
    # filters) is not part of the document.
    trailer = objects.get("trailer", {}).get("value") or {}
    pending = [{k: v for k, v in trailer.items() if k != "/Encrypt"}]
    while pending:
        value = pending.pop()
        if isinstance(value, dict):
            pending.extend(value.values())
        elif isinstance(value, list):
            pending.extend(value)
        elif isinstance(value, str) and REFERENCE.match(value):
            key = "obj:" + value
            if key not in seen and key in objects:
                seen.add(key)
                entry = objects[key]
                pending.append(entry.get("value"))
                pending.append(entry.get("stream", {}).get("dict"))
    return seen


def same_value(a, b):
    """Equal, except that real numbers may differ in the seventh decimal:
    PoDoFo writes reals with six decimals (595.303937007874 becomes
    595.303937), far below anything a reader can show."""
    if isinstance(a, float) or isinstance(b, float):
        return isinstance(a, (int, float)) and isinstance(b, (int, float)) and abs(a - b) <= 1e-6
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(same_value(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))
    return a == b


def comparable(entry):
    if "stream" in entry:
        stream = entry["stream"]
        dictionary = {k: v for k, v in stream.get("dict", {}).items() if k not in IGNORED_STREAM_KEYS}
        return {"dict": dictionary, "data": stream.get("data")}
    return entry.get("value")


ADOBE_AES256_EXTENSION = {"/ADBE": {"/BaseVersion": "/1.7", "/ExtensionLevel": 8}}


def without_added_extension(reference, candidate):
    """An AES-256 copy of a document older than PDF 2.0 declares Adobe's
    extension level 8 in its catalog; that is the only change allowed."""
    if (isinstance(reference, dict) and isinstance(candidate, dict) and reference.get("/Type") == "/Catalog"
            and "/Extensions" not in reference and candidate.get("/Extensions") == ADOBE_AES256_EXTENSION):
        return {k: v for k, v in candidate.items() if k != "/Extensions"}
    return candidate


def main():
    options = {a.split("=", 1)[0]: a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--")}
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 2:
        sys.exit(__doc__)
    reference = load(args[0], options.get("--password"))
    candidate = load(args[1], options.get("--candidate-password"))
    skipped = structural_numbers(reference)
    differences = []
    live = reachable(reference)
    for key, entry in reference.items():
        if key not in live or key in skipped or entry.get("value", 0) is None:
            continue
        if key not in candidate:
            differences.append(f"{key}: missing")
        elif not same_value(comparable(entry),
                            without_added_extension(comparable(entry), comparable(candidate[key]))):
            differences.append(f"{key}: differs\n  reference: {json.dumps(comparable(entry))[:300]}\n"
                               f"  candidate: {json.dumps(comparable(candidate[key]))[:300]}")
    for line in differences[:20]:
        print(line)
    if differences:
        print(f"{len(differences)} object(s) differ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
