#!/usr/bin/env python3
"""Writes the benchmark's inputs into a folder:

- large.pdf: 2000 pages, about 100 MB: on every page a line of text and an
  image of random (incompressible) bytes;
- small/doc-NNN.pdf: 100 documents of 20 pages each.

Usage: make_inputs.py FOLDER [--large-pages N] [--image-bytes N]
"""
import argparse
import os


def write_pdf(path, pages, image_bytes, seed_text):
    with open(path, "wb") as out:
        offsets = {}
        position = 0

        def emit(data):
            nonlocal position
            out.write(data)
            position += len(data)

        def obj(number, body, stream=None):
            offsets[number] = position
            emit(b"%d 0 obj\n" % number + body)
            if stream is not None:
                emit(b"\nstream\n" + stream + b"\nendstream")
            emit(b"\nendobj\n")

        emit(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        side = int((image_bytes / 3) ** 0.5)
        first_page = 4
        kids = b" ".join(b"%d 0 R" % (first_page + 3 * i) for i in range(pages))
        obj(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        obj(2, b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages)
        obj(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        for i in range(pages):
            page, content, image = first_page + 3 * i, first_page + 3 * i + 1, first_page + 3 * i + 2
            text = b"BT /F1 18 Tf 72 760 Td (%s, strana %d) Tj ET q 400 0 0 400 100 200 cm /Im0 Do Q" % (
                seed_text, i + 1)
            obj(page, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                      b"/Resources << /Font << /F1 3 0 R >> /XObject << /Im0 %d 0 R >> >> >>" % (content, image))
            obj(content, b"<< /Length %d >>" % len(text), text)
            pixels = os.urandom(side * side * 3)
            obj(image, b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                       b"/BitsPerComponent 8 /Length %d >>" % (side, side, len(pixels)), pixels)
        count = first_page + 3 * pages
        xref = position
        emit(b"xref\n0 %d\n0000000000 65535 f \n" % count)
        for number in range(1, count):
            emit(b"%010d 00000 n \n" % offsets[number])
        emit(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (count, xref))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--large-pages", type=int, default=2000)
    parser.add_argument("--image-bytes", type=int, default=50000)
    parser.add_argument("--small-count", type=int, default=100)
    args = parser.parse_args()
    os.makedirs(os.path.join(args.folder, "small"), exist_ok=True)
    write_pdf(os.path.join(args.folder, "large.pdf"), args.large_pages, args.image_bytes, b"Velky dokument")
    for i in range(args.small_count):
        write_pdf(os.path.join(args.folder, "small", "doc-%03d.pdf" % i), 20, 5000, b"Maly dokument %d" % i)


if __name__ == "__main__":
    main()
