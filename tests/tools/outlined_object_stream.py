#!/usr/bin/env python3
"""A four-page document whose catalog, page tree, pages and outline live in
one Flate object stream, the outline's items last (where damage near the
stream's end falls); the page content is stored beside it.

Usage: outlined_object_stream.py OUT [--garbled-item]

--garbled-item: the last outline item's value does not read (a stray "]"
where a key belongs); the stream itself decodes completely.
"""
import sys

import pdf_samples

PAGES = 4
ITEMS = 5


def build(garbled_item=False):
    # Plain objects: the page contents 1-4, the font 5. In the stream, from
    # 6: catalog, page tree, pages, outline root, its items.
    plain = []
    for page in range(PAGES):
        text = b" ".join(b"0 -20 Td (Strana %d, radek %d: prilis zlutoucky kun) Tj" % (page + 1, line)
                         for line in range(8))
        content = b"BT /F1 12 Tf 72 760 Td " + text + b" ET"
        plain.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    plain.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    font = len(plain)
    catalog = font + 1
    pages = catalog + 1
    first_page = pages + 1
    outlines = first_page + PAGES
    first_item = outlines + 1
    last_item = first_item + ITEMS - 1
    compressed = [
        b"<< /Type /Catalog /Pages %d 0 R /Outlines %d 0 R /PageMode /UseOutlines >>" % (pages, outlines),
        b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (first_page + i) for i in range(PAGES)) +
        b"] /Count %d >>" % PAGES,
    ]
    for page in range(PAGES):
        compressed.append(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                          b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (pages, page + 1, font))
    compressed.append(b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>" % (first_item, last_item, ITEMS))
    for item in range(ITEMS):
        number = first_item + item
        links = b""
        if item > 0:
            links += b" /Prev %d 0 R" % (number - 1)
        if item < ITEMS - 1:
            links += b" /Next %d 0 R" % (number + 1)
        # Titles of their own, so that the items take their share of the
        # compressed data.
        title = b"Kapitola %d: %s" % (item + 1, bytes(b"abcdefghijklmnopqrstuvwxyz"[(item * 7 + i * 3) % 26]
                                                       for i in range(60)))
        target = first_page + item % PAGES
        value = b"<< /Title (%s) /Parent %d 0 R%s /Dest [%d 0 R /XYZ 0 %d 0] >>" % (
            title, outlines, links, target, 800 - item * 37)
        if garbled_item and item == ITEMS - 1:
            value = value.replace(b" /Dest", b" ] /Dest")
        compressed.append(value)
    return pdf_samples.pdf_with_object_stream(plain, compressed, root=catalog)


def main():
    with open(sys.argv[1], "wb") as out:
        out.write(build(garbled_item="--garbled-item" in sys.argv[2:]))


if __name__ == "__main__":
    main()
