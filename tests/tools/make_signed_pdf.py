#!/usr/bin/env python3
"""Writes a one-page PDF whose form has a signature field, for tests.

  make_signed_pdf.py OUTPUT [--layout signed|inherited|unsigned]

signed     the field (also the widget) carries /FT /Sig and a value /V: a
           real detached CMS signature (self-signed certificate made with
           the openssl command) over the byte ranges of the file, which
           poppler's pdfsig validates;
inherited  the same signature on a widget whose parent field holds /FT /Sig;
kid-first  the same, with /Fields listing the widget before its parent;
value-inherited  the parent holds /FT /Sig and the value, /Fields lists only
           the widget;
deep       the widget 100 fields below the one /Fields lists;
annots-only  the signed widget is in the page's /Annots but in no /Fields;
unsigned   a signature field without a value (an empty signature box).
"""
import argparse
import pathlib
import subprocess
import tempfile

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.serialization import pkcs7

CONTENTS_BYTES = 8192  # room for the CMS signature, hex-encoded twice that
BYTE_RANGE_WIDTH = 40


def make_certificate(folder):
    key = folder / "key.pem"
    cert = folder / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "3",
                    "-subj", "/CN=Heslovna test signer", "-keyout", str(key), "-out", str(cert)],
                   check=True, capture_output=True)
    private_key = serialization.load_pem_private_key(key.read_bytes(), password=None)
    certificate = x509.load_pem_x509_certificate(cert.read_bytes())
    return private_key, certificate


def objects_for(layout):
    content = b"BT /F1 24 Tf 72.5 720.25 Td (Podepsany dokument) Tj ET"
    widget_common = b"/Type /Annot /Subtype /Widget /Rect [0 0 0 0] /F 132 /P 3 0 R"
    signature = (b"<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
                 b"/ByteRange [" + b" " * BYTE_RANGE_WIDTH + b"] "
                 b"/Contents <" + b"0" * (2 * CONTENTS_BYTES) + b"> "
                 b"/M (D:20261215120000Z) /Name (Heslovna test signer) >>")
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        6: b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        7: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    }
    if layout in ("kid-first", "value-inherited"):
        objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents 6 0 R "
                      b"/Resources << /Font << /F1 7 0 R >> >> /Annots [8 0 R] >>")
        if layout == "kid-first":
            objects[1] = objects[1].replace(b"/Fields [4 0 R]", b"/Fields [8 0 R 4 0 R]")
            objects[4] = b"<< /FT /Sig /T (Podpisy) /Kids [8 0 R] >>"
            objects[8] = b"<< " + widget_common + b" /Parent 4 0 R /T (prvni) /V 5 0 R >>"
        else:
            objects[1] = objects[1].replace(b"/Fields [4 0 R]", b"/Fields [8 0 R]")
            objects[4] = b"<< /FT /Sig /T (Podpisy) /V 5 0 R /Kids [8 0 R] >>"
            objects[8] = b"<< " + widget_common + b" /Parent 4 0 R /T (prvni) >>"
        objects[5] = signature
    elif layout == "deep":
        depth = 100
        objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents 6 0 R "
                      b"/Resources << /Font << /F1 7 0 R >> >> /Annots [8 0 R] >>")
        objects[4] = b"<< /FT /Sig /T (Podpisy) /Kids [9 0 R] >>"
        for level in range(depth):
            number, parent = 9 + level, (4 if level == 0 else 8 + level)
            kid = 10 + level if level < depth - 1 else 8
            objects[number] = b"<< /Parent %d 0 R /T (u%d) /Kids [%d 0 R] >>" % (parent, level, kid)
        objects[8] = b"<< " + widget_common + b" /Parent %d 0 R /T (prvni) /V 5 0 R >>" % (8 + depth)
        objects[5] = signature
    elif layout == "annots-only":
        objects[1] = objects[1].replace(b"/Fields [4 0 R]", b"/Fields []")
        objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents 6 0 R "
                      b"/Resources << /Font << /F1 7 0 R >> >> /Annots [4 0 R] >>")
        objects[4] = b"<< " + widget_common + b" /FT /Sig /T (Podpis) /V 5 0 R >>"
        objects[5] = signature
    elif layout == "inherited":
        objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents 6 0 R "
                      b"/Resources << /Font << /F1 7 0 R >> >> /Annots [8 0 R] >>")
        objects[4] = b"<< /FT /Sig /T (Podpisy) /Kids [8 0 R] >>"
        objects[8] = b"<< " + widget_common + b" /Parent 4 0 R /T (prvni) /V 5 0 R >>"
        objects[5] = signature
    else:
        objects[3] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents 6 0 R "
                      b"/Resources << /Font << /F1 7 0 R >> >> /Annots [4 0 R] >>")
        value = b" /V 5 0 R" if layout == "signed" else b""
        objects[4] = b"<< " + widget_common + b" /FT /Sig /T (Podpis)" + value + b" >>"
        if layout == "signed":
            objects[5] = signature
    return objects


def assemble(objects):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        if number in offsets:
            out += b"%010d 00000 n \n" % offsets[number]
        else:
            out += b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    return out


def sign(pdf, key, certificate):
    start = pdf.index(b"/Contents <") + len(b"/Contents ")
    end = pdf.index(b">", start) + 1
    ranges = b"0 %d %d %d" % (start, end, len(pdf) - end)
    at = pdf.index(b"/ByteRange [") + len(b"/ByteRange [")
    pdf[at:at + BYTE_RANGE_WIDTH] = ranges.ljust(BYTE_RANGE_WIDTH)
    signed_bytes = bytes(pdf[:start]) + bytes(pdf[end:])
    cms = (pkcs7.PKCS7SignatureBuilder().set_data(signed_bytes)
           .add_signer(certificate, key, hashes.SHA256())
           .sign(serialization.Encoding.DER, [pkcs7.PKCS7Options.DetachedSignature, pkcs7.PKCS7Options.Binary]))
    assert len(cms) <= CONTENTS_BYTES
    pdf[start + 1:end - 1] = cms.hex().encode().ljust(2 * CONTENTS_BYTES, b"0")
    return pdf


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--layout", default="signed",
                        choices=["signed", "inherited", "kid-first", "value-inherited", "deep", "annots-only",
                                 "unsigned"])
    args = parser.parse_args()
    pdf = assemble(objects_for(args.layout))
    if args.layout != "unsigned":
        with tempfile.TemporaryDirectory() as folder:
            key, certificate = make_certificate(pathlib.Path(folder))
        pdf = sign(pdf, key, certificate)
    pathlib.Path(args.output).write_bytes(bytes(pdf))


if __name__ == "__main__":
    main()
