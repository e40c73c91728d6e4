#!/usr/bin/python3
"""Gathers the real documents of the benchmark and sums up the copies.

  real_documents.py gather WORKDIR COUNT MAX_MB
      copies COUNT of the PDF files Debian's documentation packages ship
      (the same even spread over /usr/share/doc as realworld_roundtrip.py,
      .pdf.gz unpacked) to WORKDIR/in/doc-NNN.pdf, and source3.pdf (the
      LaTeX3 sources, about 126 000 objects) to WORKDIR/source3.pdf
  real_documents.py sizes ORIGINALS_DIR COPIES_DIR SUFFIX
      prints "copies median-ratio total-MB originals-MB" for the copies
      COPIES_DIR/doc-NNN{SUFFIX}.pdf of ORIGINALS_DIR/doc-NNN.pdf that exist
"""
import gzip
import os
import shutil
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import realworld_roundtrip  # noqa: E402

SOURCE3 = "/usr/share/doc/texlive-doc/latex/l3kernel/source3.pdf"


def gather(workdir, count, max_mb):
    folder = os.path.join(workdir, "in")
    os.makedirs(folder, exist_ok=True)
    for index, source in enumerate(realworld_roundtrip.candidates(count, max_mb * 1048576)):
        target = os.path.join(folder, f"doc-{index:03d}.pdf")
        opener = gzip.open if source.endswith(".gz") else open
        with opener(source, "rb") as f, open(target, "wb") as out:
            shutil.copyfileobj(f, out)
    shutil.copyfile(SOURCE3, os.path.join(workdir, "source3.pdf"))


def sizes(originals, copies, suffix):
    ratios, total, original_total = [], 0, 0
    for name in sorted(os.listdir(originals)):
        if not (name.startswith("doc-") and name.endswith(".pdf")) or "_" in name:
            continue
        copy = os.path.join(copies, name[:-4] + suffix + ".pdf")
        if os.path.isfile(copy):
            original = os.path.getsize(os.path.join(originals, name))
            ratios.append(os.path.getsize(copy) / original)
            total += os.path.getsize(copy)
            original_total += original
    median = statistics.median(ratios) if ratios else 0
    print(f"{len(ratios)} {median:.3f} {total / 1048576:.0f} {original_total / 1048576:.0f}")


if __name__ == "__main__":
    if sys.argv[1] == "gather":
        gather(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sizes(sys.argv[2], sys.argv[3], sys.argv[4])
