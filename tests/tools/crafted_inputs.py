#!/usr/bin/env python3
"""Crafted inputs that once made the program write something other than the
document, each built from a small sample with qpdf and a few byte edits.

Usage: crafted_inputs.py KIND DIR   writes DIR/plain.pdf (the document) and
                                    DIR/crafted.pdf (the input of that kind)
"""
import os
import re
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdf_samples  # noqa: E402

PASSWORD = "heslo"


def qpdf(args, source, target):
    subprocess.run(["qpdf"] + args + [source, target], check=True)


def protected(directory, *args):
    """The sample protected with qpdf, streams stored without a filter."""
    target = os.path.join(directory, "source.pdf")
    qpdf(["--compress-streams=n", "--decode-level=generalized"] + list(args) + ["--"],
         os.path.join(directory, "plain.pdf"), target)
    with open(target, "rb") as f:
        return f.read()


def aes128(directory):
    return protected(directory, "--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=y")


def object_body(data, number):
    return re.search(rb"\n%d 0 obj\n?(.*?)endobj" % number, data, re.S)


def encrypt_number(data):
    return int(re.search(rb"/Encrypt (\d+) 0 R", data).group(1))


def first_content(data):
    return int(re.search(rb"/Contents (\d+) 0 R", data).group(1))


def with_table(data):
    """The same objects behind a new classic table (offsets recomputed)."""
    body = data[:data.rfind(b"\nxref\n") + 1]
    trailer = re.search(rb"trailer\s*(<<.*?>>)\s*startxref", data, re.S).group(1)
    offsets = {int(m.group(1)): m.start(1) for m in re.finditer(rb"(?m)^(\d+) 0 obj", body)}
    size = max(offsets) + 1
    rows = b"".join(b"%010d 00000 n \n" % offsets[n] if n in offsets else b"0000000000 65535 f \n"
                    for n in range(1, size))
    return (body + b"xref\n0 %d\n0000000000 65535 f \n" % size + rows + b"trailer\n" + trailer +
            b"\nstartxref\n%d\n%%%%EOF\n" % len(body))


def replace_stream(data, number, new_data):
    match = re.search(rb"\n%d 0 obj\n<<(.*?)>>\nstream\n" % number, data, re.S)
    length = int(re.search(rb"/Length (\d+)", match.group(1)).group(1))
    dictionary = re.sub(rb"/Length \d+", b"/Length %d" % len(new_data), match.group(1))
    head = b"\n%d 0 obj\n<<" % number + dictionary + b">>\nstream\n"
    return data[:match.start()] + head + new_data + data[match.end() + length:]


def cut_download(fraction):
    def build(directory):
        data = aes128(directory)
        return data[:len(data) * fraction // 100]
    return build


def stray_encryption_dictionary(directory):
    """An encryption dictionary appended after the last table, named only in
    a comment: it opens with the empty password and declares everything
    stored in the clear."""
    data = aes128(directory)
    qpdf(["--encrypt", "", "vlastnik", "256", "--"], os.path.join(directory, "plain.pdf"),
         os.path.join(directory, "other.pdf"))
    with open(os.path.join(directory, "other.pdf"), "rb") as f:
        other = f.read()
    stray = object_body(other, encrypt_number(other)).group(1)
    stray = stray.replace(b"/StmF /StdCF", b"/StmF /Identity").replace(b"/StrF /StdCF", b"/StrF /Identity")
    return data + b"% /Encrypt 99 0 R\n99 0 obj\n" + stray + b"endobj\n"


def shadow_object(directory):
    """A valid table with one reference to an object no table lists, and,
    after %%EOF, that object and a second definition of page 1's content."""
    with open(os.path.join(directory, "plain.pdf"), "rb") as f:
        data = f.read()
    damaged = data.replace(b"/Type /Outlines /Count 0", b"/Type/Outlines /A 77 0 R")
    assert len(damaged) == len(data)
    content = b"BT /F1 24 Tf 72 720 Td (Podvrzeny obsah) Tj ET"
    return (damaged + b"77 0 obj\n<< /S /GoTo >>\nendobj\n%d 0 obj\n<< /Length %d >>\nstream\n"
            % (first_content(damaged), len(content)) + content + b"\nendstream\nendobj\n")


def clear_stream(intact_table):
    """Page 1's content stored unencrypted in an AES file."""
    def build(directory):
        data = aes128(directory)
        clear = b"BT /F1 24 Tf 72 720 Td (Obsah v otevrene podobe) Tj ET"
        data = with_table(replace_stream(data, first_content(data), clear))
        if not intact_table:
            at = data.rfind(b"startxref") + 10
            data = data[:at] + b"17" + data[data.find(b"\n", at):]
        return data
    return build


def key_length_missing(directory):
    """A 128-bit RC4 file whose /Length entry is misspelled."""
    data = protected(directory, "--allow-weak-crypto", "--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=n")
    assert b"/Length 128" in data
    return data.replace(b"/Length 128", b"/Lenght 128")


def iv_only_stream(directory):
    """An AES stream holding nothing but its 16-byte initialisation vector."""
    data = aes128(directory)
    return with_table(replace_stream(data, first_content(data), bytes(range(16))))


def length_beyond_file(*encryption):
    """Page 1's content declares a /Length of a terabyte (the table intact):
    the data ends at its "endstream", as qpdf reads it."""
    def build(directory):
        data = protected(directory, *encryption)
        number = first_content(data)
        data = re.sub(rb"(\n%d 0 obj\n<<.*?/Length )\d+" % number, rb"\g<1>999999999999", data, count=1, flags=re.S)
        return with_table(data)
    return build


# Decompression bombs through a chain of filters other than Flate alone: the
# stored bytes are Flate of Flate of ASCIIHex, a few kilobytes that decode
# to 512 MiB of hex digits and then to 256 MiB of spaces.
BOMB_FILTERS = b"[/FlateDecode /FlateDecode /ASCIIHexDecode]"
BOMB_HEX = 1 << 29


def chain_bomb(head):
    """`head`, then spaces, stored under BOMB_FILTERS."""
    hexed = zlib.compressobj(9)
    block = b"20" * (1 << 19)
    inner = hexed.compress(head.hex().encode())
    for _ in range(BOMB_HEX // len(block)):
        inner += hexed.compress(block)
    inner += hexed.flush() + b">"
    return zlib.compress(inner, 9)


def stream_object(number, entries, data):
    return (b"%d 0 obj\n<< %s /Filter %s /Length %d >>\nstream\n" % (number, entries, BOMB_FILTERS, len(data)) +
            data + b"\nendstream\nendobj\n")


def xref_stream(rows, number, size_extra=b"", padding=False):
    """A cross-reference stream object over `rows` (type, field 2, field 3)."""
    table = b"".join(struct.pack(">BIH", *row) for row in rows)
    if padding:
        data = chain_bomb(table)
        return stream_object(number, b"/Type /XRef /Size %d /W [1 4 2] /Root 3 0 R%s" % (len(rows), size_extra), data)
    return (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Root 3 0 R /Length %d >>\nstream\n"
            % (number, len(rows), len(table)) + table + b"\nendstream\nendobj\n")


PAGE_OBJECTS = [
    b"<< /Type /Catalog /Pages 4 0 R >>",
    b"<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 4 0 R /MediaBox [0 0 595 842] >>",
]


def bomb_in(object_stream_bomb, xref_bomb, stream_type=b"/ObjStm"):
    """The page objects in an object stream (objects 3 to 5), listed by a
    cross-reference stream; either one may be the bomb. The stream's /Type
    may be given some other way than by its name."""
    header = b" ".join(b"%d %d" % (3 + i, sum(len(o) + 1 for o in PAGE_OBJECTS[:i]))
                       for i in range(len(PAGE_OBJECTS))) + b"\n"
    members = header + b"".join(o + b"\n" for o in PAGE_OBJECTS)
    entries = b"/Type %s /N %d /First %d" % (stream_type, len(PAGE_OBJECTS), len(header))
    if object_stream_bomb:
        container = stream_object(1, entries, chain_bomb(members))
    else:
        data = zlib.compress(members)
        container = (b"1 0 obj\n<< %s /Filter /FlateDecode /Length %d >>\nstream\n" % (entries, len(data)) + data +
                     b"\nendstream\nendobj\n")
    out = b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"
    rows = [(0, 0, 65535), (1, len(out), 0), (1, len(out) + len(container), 0)]
    rows += [(2, 1, i) for i in range(len(PAGE_OBJECTS))]
    out += container
    xref_at = len(out)
    out += xref_stream(rows, 2, padding=xref_bomb)
    return out + b"startxref\n%d\n%%%%EOF\n" % xref_at


def bomb_in_content_of_cut_file(directory):
    """A download cut short (no table, no trailer) whose page content is
    the bomb."""
    content = chain_bomb(b"BT /F1 24 Tf 72 720 Td (Strana 1) Tj ET\n")
    document = pdf_samples.build_pdf([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d /Filter %s >>\nstream\n" % (len(content), BOMB_FILTERS) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ])
    return document[:document.rindex(b"\nxref\n") + 1]


KINDS = {
    "cut_download_50": cut_download(50),
    "cut_download_75": cut_download(75),
    "cut_download_90": cut_download(90),
    "stray_encryption_dictionary": stray_encryption_dictionary,
    "shadow_object": shadow_object,
    "clear_stream_table_intact": clear_stream(True),
    "clear_stream_behind_broken_startxref": clear_stream(False),
    "key_length_missing": key_length_missing,
    "iv_only_stream": iv_only_stream,
    "length_beyond_file_aes": length_beyond_file("--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=y"),
    "length_beyond_file_rc4": length_beyond_file("--allow-weak-crypto", "--encrypt", PASSWORD, PASSWORD, "128",
                                                 "--use-aes=n"),
    "bomb_in_object_stream": lambda directory: bomb_in(True, False),
    "bomb_in_xref_stream": lambda directory: bomb_in(False, True),
    # Named only through a reference: no scan of the bytes knows it for one.
    "bomb_in_object_stream_typed_by_reference": lambda directory: bomb_in(True, False, b"6 0 R"),
    "bomb_in_content_of_cut_file": bomb_in_content_of_cut_file,
}


def main():
    kind, directory = sys.argv[1], sys.argv[2]
    with open(os.path.join(directory, "plain.pdf"), "wb") as f:
        f.write(pdf_samples.sample_pdf(pages=3, lines=30))
    crafted = KINDS[kind](directory)
    with open(os.path.join(directory, "crafted.pdf"), "wb") as f:
        f.write(crafted)


if __name__ == "__main__":
    main()
