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


def objects_of(data):
    return {int(m.group(1)): m.group(2)
            for m in re.finditer(rb"(?m)^(\d+) 0 obj\n?(.*?)endobj", data, re.S)}


def encryption_in_object_stream(decoy):
    """The encryption dictionary inside an object stream stored in the
    clear, as readers accept it; with `decoy`, another dictionary that the
    empty password opens stands first in the file, where a reader taking the
    member's index for a file offset finds it."""
    def build(directory):
        data = aes128(directory)
        objects = objects_of(data)
        trailer = re.search(rb"trailer\s*<<(.*?)>>\s*startxref", data, re.S).group(1)
        encrypt = encrypt_number(data)
        keep = b" ".join(m.group(0) for m in re.finditer(rb"/(?:Root|Info) \d+ 0 R|/ID\s*\[[^]]*\]", trailer))
        size = max(objects) + 1
        container, xref = size, size + 1
        out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
        if decoy:
            same_id = os.path.join(directory, "same-id.pdf")
            qpdf(["--password=" + PASSWORD, "--decrypt"], os.path.join(directory, "source.pdf"), same_id)
            other_path = os.path.join(directory, "other.pdf")
            qpdf(["--encrypt", "", "vlastnik", "128", "--use-aes=y", "--"], same_id, other_path)
            with open(other_path, "rb") as f:
                other = f.read()
            out += b"%d 0 obj\n" % (size + 2) + objects_of(other)[encrypt_number(other)] + b"endobj\n"
        positions = {}
        for number in sorted(objects):
            if number != encrypt:
                positions[number] = len(out)
                out += b"%d 0 obj\n" % number + objects[number] + b"endobj\n"
        header = b"%d 0\n" % encrypt
        packed = zlib.compress(header + objects[encrypt].strip() + b"\n")
        positions[container] = len(out)
        out += (b"%d 0 obj\n<< /Type /ObjStm /N 1 /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
                % (container, len(header), len(packed)) + packed + b"\nendstream\nendobj\n")
        positions[xref] = len(out)
        rows = struct.pack(">BIH", 0, 0, 65535) + b"".join(
            struct.pack(">BIH", 2, container, 0) if n == encrypt else
            struct.pack(">BIH", 1, positions[n], 0) if n in positions else struct.pack(">BIH", 0, 0, 0)
            for n in range(1, xref + 1))
        out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] %s /Encrypt %d 0 R /Length %d >>\nstream\n"
                % (xref, xref + 1, keep, encrypt, len(rows)) + rows +
                b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % positions[xref])
        return bytes(out)
    return build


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
    "encryption_in_object_stream": encryption_in_object_stream(False),
    "encryption_in_object_stream_behind_decoy": encryption_in_object_stream(True),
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
