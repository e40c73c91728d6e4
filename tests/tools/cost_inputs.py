#!/usr/bin/env python3
"""Crafted inputs that cost a careless reader time or memory, for the tests
and for bench/cost_inputs.sh.

Usage: cost_inputs.py KIND OUTPUT
  cut            a 1 MB document of text, cut in half (no trailer, no %%EOF)
  encrypt-refs   a valid 240 kB document that names each of its objects after
                 "/Encrypt" in a comment
  many-refs      60 000 distinct "/Encrypt N 0 R" in 2.5 MB
  unclosed       550 kB of "N 0 obj (" whose strings never close, each named
                 after "/Encrypt", and no cross-reference table
  bomb           2.5 kB: an object stream under two Flate layers that
                 decodes to 1 GiB of spaces
  layered        the same object stream without the spaces (a valid file)
  content-bomb   2.4 kB, no cross-reference table: the page content decodes
                 (two Flate layers) to 1 GiB of spaces
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pdf_samples import build_pdf, sample_pdf  # noqa: E402


def cut():
    document = sample_pdf(pages=90, lines=200)
    return document[:len(document) // 2]


def with_comment_before_table(document, comment):
    at = document.rindex(b"\nxref\n") + 1
    # The table's offsets stay right: the comment goes after the last object.
    tail = document[at:]
    startxref = int(tail.split(b"startxref\n")[1].split(b"\n")[0])
    tail = tail.replace(b"startxref\n%d\n" % startxref, b"startxref\n%d\n" % (startxref + len(comment)))
    return document[:at] + comment + tail


def encrypt_refs():
    document = sample_pdf(pages=400)
    objects = 5 + 2 * 400
    comment = b"".join(b"%% /Encrypt %d 0 R\n" % n for n in range(1, objects + 1))
    while len(document) + len(comment) < 240_000:
        comment += b"%% /Encrypt %d 0 R\n" % (objects + len(comment))
    return with_comment_before_table(document, comment)


def many_refs():
    comment = b"".join(b"%% /Encrypt %d 0 R and some words after it\n" % n for n in range(1000, 61000))
    return with_comment_before_table(sample_pdf(pages=1), comment)


def unclosed():
    document = sample_pdf(pages=2)
    body = document[:document.rindex(b"\nxref\n") + 1]
    junk = bytearray()
    number = 100
    while len(junk) < 550_000:
        junk += b"%d 0 obj (/Encrypt %d 0 R << /V 5\n" % (number, number + 1)
        number += 1
    return body + bytes(junk) + b"trailer\n<< /Size 12 /Root 1 0 R >>\n%%EOF\n"


def compress_layers(chunks, layers):
    """Deflates the chunks (an iterable of bytes), then deflates the result
    again `layers` - 1 times."""
    first = zlib.compressobj(9)
    data = b"".join(first.compress(chunk) for chunk in chunks) + first.flush()
    for _ in range(layers - 1):
        data = zlib.compress(data, 9)
    return data


def object_stream_pdf(compressed, padding, layers):
    """A PDF 1.5 file whose catalog and pages live in an object stream under
    `layers` Flate filters, followed inside the stream by `padding` spaces."""
    first = 3
    body, offsets = b"", []
    for obj in compressed:
        offsets.append(len(body))
        body += obj + b"\n"
    header = b" ".join(b"%d %d" % (first + i, offsets[i]) for i in range(len(compressed))) + b"\n"

    def chunks():
        yield header + body
        left = padding
        block = b" " * (1 << 20)
        while left > 0:
            yield block[:min(left, len(block))]
            left -= len(block)
    data = compress_layers(chunks(), layers)
    filters = b"[" + b" ".join([b"/FlateDecode"] * layers) + b"]"
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    stream_at = len(out)
    out += (b"1 0 obj\n<< /Type /ObjStm /N %d /First %d /Filter %s /Length %d >>\nstream\n"
            % (len(compressed), len(header), filters, len(data)) + data + b"\nendstream\nendobj\n")
    rows = [struct.pack(">BIH", 0, 0, 65535), struct.pack(">BIH", 1, stream_at, 0),
            struct.pack(">BIH", 1, len(out), 0)]
    rows += [struct.pack(">BIH", 2, 1, i) for i in range(len(compressed))]
    table = b"".join(rows)
    xref_at = len(out)
    out += (b"2 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Root 3 0 R /Length %d >>\nstream\n"
            % (len(rows), len(table)) + table + b"\nendstream\nendobj\n")
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    return bytes(out)


PAGE_OBJECTS = [
    b"<< /Type /Catalog /Pages 4 0 R >>",
    b"<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 4 0 R /MediaBox [0 0 595 842] >>",
]


def bomb():
    return object_stream_pdf(PAGE_OBJECTS, 1 << 30, 2)


def content_bomb():
    def chunks():
        yield b"BT /F1 24 Tf 72 720 Td (Strana 1) Tj ET\n"
        block = b" " * (1 << 20)
        for _ in range(1024):
            yield block
    data = compress_layers(chunks(), 2)
    document = build_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d /Filter [/FlateDecode /FlateDecode] >>\nstream\n" % len(data) + data + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ])
    return document[:document.rindex(b"\nxref\n") + 1]


def layered():
    return object_stream_pdf(PAGE_OBJECTS, 0, 2)


KINDS = {"content-bomb": content_bomb, "layered": layered, "cut": cut, "encrypt-refs": encrypt_refs, "many-refs": many_refs, "unclosed": unclosed, "bomb": bomb}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in KINDS:
        sys.exit(__doc__)
    with open(sys.argv[2], "wb") as out:
        out.write(KINDS[sys.argv[1]]())


if __name__ == "__main__":
    main()
