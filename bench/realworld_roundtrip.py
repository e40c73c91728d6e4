#!/usr/bin/python3
"""Round trip of real documents nobody here made: the PDF files Debian's
documentation packages ship, protected with heslovna-cli and unprotected
again, each copy compared with its original by an independent reader
(pikepdf): every string, stream, outline, link, form value, attachment and
XMP packet the document reaches from its trailer.

Usage: realworld_roundtrip.py HESLOVNA_CLI WORKDIR [--count N] [--jobs N]
                              [--no-install] [--max-mb M]

Installs the TeX Live documentation packages with apt-get unless told not
to, picks N files (default 300, spread evenly over the sorted list of
.pdf and .pdf.gz files under /usr/share/doc, at most M MB each, default 25),
and writes WORKDIR/report.json and a summary of unfaithful copies by class
on standard output. A benchmark, not a test: it always exits 0 unless it
cannot run.
"""
import argparse
import concurrent.futures
import difflib
import gzip
import json
import os
import shutil
import subprocess
import sys

PACKAGES = ["texlive-latex-base-doc", "texlive-latex-recommended-doc", "texlive-metapost-doc",
            "texlive-humanities-doc", "texlive-science-doc", "texlive-fonts-recommended-doc"]
IGNORED_STREAM_KEYS = {"/Length", "/Filter", "/DecodeParms"}
CATEGORIES = {"/Metadata": "xmp", "/EmbeddedFile": "attachment", "/EmbeddedFiles": "attachment", "/EF": "attachment",
              "/JS": "javascript", "/JavaScript": "javascript", "/URI": "link", "/Dests": "link", "/Dest": "link",
              "/V": "form", "/DV": "form", "/AcroForm": "form", "/Outlines": "outline", "/Contents": "page-content",
              "/Annots": "annotation", "/Font": "font", "/XObject": "image-or-form", "/Info": "info",
              "/Resources": "resources", "/Pages": "page"}
PASSWORD = "Heslo-123"


def install():
    environment = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "install", "-y", "--no-install-recommends"] + PACKAGES, env=environment,
                   check=True, stdout=subprocess.DEVNULL)


def candidates(count, max_bytes):
    found = []
    for folder, _, names in os.walk("/usr/share/doc"):
        for name in names:
            if name.endswith((".pdf", ".pdf.gz")):
                path = os.path.join(folder, name)
                if os.path.isfile(path) and not os.path.islink(path) and os.path.getsize(path) <= max_bytes:
                    found.append(path)
    found.sort()
    if len(found) <= count:
        return found
    step = len(found) / count
    return [found[int(i * step)] for i in range(count)]


class Walker:
    """Compares two documents object by object along the paths from their
    trailers; each difference is (class, path, detail)."""

    def __init__(self, pikepdf):
        self.pikepdf = pikepdf
        self.seen = set()
        self.differences = []

    def category(self, path):
        """What a value is, by the nearest key on its path that says so."""
        for key in reversed(path):
            if key in CATEGORIES:
                if key == "/Contents" and "/Annots" in path and path[-1] == "/Contents":
                    return "annotation"
                return CATEGORIES[key]
        return "other"

    def differ(self, kind, path, original, copy):
        self.differences.append((f"{self.category(path)}/{kind}", "".join(path)[:200],
                                 describe(original, copy)))

    def compare(self, a, b, path):
        pikepdf = self.pikepdf
        if len(self.differences) > 50 or len(path) > 60:
            return
        if isinstance(a, pikepdf.Object) and a.is_indirect:
            key = (a.objgen, b.objgen if isinstance(b, pikepdf.Object) and b.is_indirect else None)
            if key in self.seen:
                return
            self.seen.add(key)
        if isinstance(a, pikepdf.Stream):
            if not isinstance(b, pikepdf.Stream):
                return self.differ("stream-lost", path, b"stream", repr(type(b)).encode())
            self.compare_dict(a, b, path, IGNORED_STREAM_KEYS)
            original, copy = stream_data(a), stream_data(b)
            if original != copy:
                self.differ("stream-data", path, original, copy)
            return
        if isinstance(a, pikepdf.Dictionary):
            if not isinstance(b, pikepdf.Dictionary):
                return self.differ("dictionary-lost", path, b"dictionary", repr(type(b)).encode())
            return self.compare_dict(a, b, path, set())
        if isinstance(a, pikepdf.Array):
            if not isinstance(b, pikepdf.Array) or len(a) != len(b):
                return self.differ("array-differs", path, repr(a)[:100].encode(), repr(b)[:100].encode())
            for index, (x, y) in enumerate(zip(a, b)):
                self.compare(x, y, path + [f"[{index}]"])
            return
        if isinstance(a, pikepdf.String):
            if not isinstance(b, pikepdf.String) or bytes(a) != bytes(b):
                self.differ("string", path, bytes(a), bytes(b) if isinstance(b, pikepdf.String) else b"<none>")
            return
        if isinstance(a, (int, float)) or isinstance(b, (int, float)) or \
                type(a).__name__ == "Decimal" or type(b).__name__ == "Decimal":
            try:
                if abs(float(a) - float(b)) > 1e-5:
                    self.differ("number", path, str(a).encode(), str(b).encode())
            except (TypeError, ValueError):
                self.differ("number", path, str(a).encode(), str(b).encode())
            return
        if repr(a) != repr(b):
            self.differ("value", path, repr(a)[:80].encode(), repr(b)[:80].encode())

    def compare_dict(self, a, b, path, ignored):
        skip = ignored | {"/Parent", "/P"} if path and path[-1] != "/Root" else ignored
        for key in sorted(a.keys(), key=lambda k: (k != "/Pages", k)):
            if key in skip:
                continue
            if key not in b:
                self.differ("entry-lost", path + [key], b"present", b"absent")
                continue
            self.compare(a[key], b[key], path + [key])
        for key in set(b.keys()) - set(a.keys()) - ignored - {"/Extensions"}:
            self.differ("entry-added", path + [key], b"absent", b"present")


def stream_data(stream):
    try:
        return stream.read_bytes()
    except Exception:
        return stream.read_raw_bytes()


def describe(original, copy):
    """Where two byte strings first differ, with a little context."""
    if not isinstance(original, bytes) or not isinstance(copy, bytes):
        return f"{original!r:.60} -> {copy!r:.60}"
    matcher = difflib.SequenceMatcher(None, original[:20000], copy[:20000], autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag != "equal":
            return (f"{tag} at {i1}: {original[max(0, i1 - 12):i2 + 12]!r:.90} -> "
                    f"{copy[max(0, j1 - 12):j2 + 12]!r:.90} (lengths {len(original)}, {len(copy)})")
    return f"lengths {len(original)}, {len(copy)}"


def compare_files(original_path, copy_path, copy_password):
    import pikepdf
    with pikepdf.open(original_path) as original, pikepdf.open(copy_path, password=copy_password) as copy:
        walker = Walker(pikepdf)
        trailer_a, trailer_b = original.trailer, copy.trailer
        for key in ("/Root", "/Info"):
            if key in trailer_a:
                if key not in trailer_b:
                    walker.differ("entry-lost", [key], b"present", b"absent")
                else:
                    walker.compare(trailer_a[key], trailer_b[key], [key])
        return walker.differences


def run_cli(cli, command, path):
    result = subprocess.run([cli] + command + ["-j", "1", path], input=(PASSWORD + "\n").encode(),
                            capture_output=True, timeout=600)
    return result.returncode, result.stderr.decode("utf-8", "replace").strip()


def one_file(cli, workdir, index, source):
    folder = os.path.join(workdir, "%04d" % index)
    os.makedirs(folder, exist_ok=True)
    local = os.path.join(folder, "doc.pdf")
    try:
        if source.endswith(".gz"):
            with gzip.open(source) as f, open(local, "wb") as out:
                shutil.copyfileobj(f, out)
        else:
            shutil.copy(source, local)
        result = {"source": source, "size": os.path.getsize(local), "copies": {}}
        command = ["encrypt", "--aes256"] if index % 2 else ["encrypt"]
        rc, message = run_cli(cli, command, local)
        result["protect"] = {"exit": rc, "message": message, "aes256": index % 2 == 1}
        protected = local[:-4] + "_enc.pdf"
        if rc == 0 and os.path.exists(protected):
            result["copies"]["protected"] = compare_files(local, protected, PASSWORD)
            rc, message = run_cli(cli, ["decrypt"], protected)
            result["unprotect"] = {"exit": rc, "message": message}
            unprotected = protected[:-4] + "_dec.pdf"
            if rc == 0 and os.path.exists(unprotected):
                result["copies"]["unprotected"] = compare_files(local, unprotected, "")
    except Exception as error:
        return {"source": source, "error": repr(error)[:300], "copies": {}, "kept": folder}
    if result_has_differences(result):
        result["kept"] = folder  # the original and its copies, for a closer look
    else:
        shutil.rmtree(folder, ignore_errors=True)
    return result


def result_has_differences(result):
    return bool(result) and any(result.get("copies", {}).values())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cli")
    parser.add_argument("workdir")
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--jobs", type=int, default=max(1, min(6, os.cpu_count() or 1)))
    parser.add_argument("--no-install", action="store_true")
    parser.add_argument("--max-mb", type=float, default=25)
    options = parser.parse_args()
    if not options.no_install:
        install()
    os.makedirs(options.workdir, exist_ok=True)
    files = candidates(options.count, int(options.max_mb * 1024 * 1024))
    if not files:
        sys.exit("no PDF files under /usr/share/doc")
    cli = os.path.abspath(options.cli)
    with concurrent.futures.ProcessPoolExecutor(options.jobs) as pool:
        results = list(pool.map(one_file, [cli] * len(files), [options.workdir] * len(files),
                                range(len(files)), files))
    with open(os.path.join(options.workdir, "report.json"), "w") as f:
        json.dump(results, f, indent=1)
    summarise(results)
    return 0


def summarise(results):
    refused = [r for r in results if r.get("protect", {}).get("exit") not in (0, None)
               or r.get("unprotect", {}).get("exit") not in (0, None)]
    errors = [r for r in results if "error" in r]
    unfaithful = [r for r in results if result_has_differences(r)]
    print(f"{len(results)} documents: {len(unfaithful)} with an unfaithful copy, {len(refused)} refused, "
          f"{len(errors)} not compared")
    classes = {}
    for result in unfaithful:
        for copy, differences in result["copies"].items():
            for key, path, detail in differences:
                classes.setdefault(key, {}).setdefault(result["source"], (copy, path, detail))
    for key, sources in sorted(classes.items(), key=lambda item: -len(item[1])):
        print(f"  {len(sources):4} file(s)  {key}")
        for source, (copy, path, detail) in list(sources.items())[:3]:
            print(f"        {source} [{copy}] {path}: {detail}")
    for result in refused:
        print(f"  refused: {result['source']}: {result.get('protect', {}).get('message') or ''}"
              f"{result.get('unprotect', {}).get('message') or ''}"[:300])
    for result in errors:
        print(f"  not compared: {result['source']}: {result['error']}")


if __name__ == "__main__":
    sys.exit(main())
