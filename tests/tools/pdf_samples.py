"""Small hand-made PDF files for the scripted tests."""


def build_pdf(objects, version="1.4", root=1, info=None):
    """Returns PDF bytes with a classic cross-reference table; objects[i]
    is the body (bytes) of object i+1."""
    out = bytearray(b"%PDF-" + version.encode() + b"\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    trailer = b"<< /Size %d /Root %d 0 R" % (len(objects) + 1, root)
    if info:
        trailer += b" /Info %d 0 R" % info
    out += b"trailer\n" + trailer + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def sample_pdf(pages=3, extra_catalog=b"", lines=0,
               info=b"<< /Title (Zkusebni dokument) /Author (heslovna tests) >>"):
    """A document with text on every page, a title and an outline: one
    large line a page, or `lines` lines of ordinary text."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R " + extra_catalog + b">>",
        None,  # pages, filled below
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        info,
        b"<< /Type /Outlines /Count 0 >>",
    ]
    kids = []
    for page in range(pages):
        page_number = len(objects) + 1
        kids.append(b"%d 0 R" % page_number)
        if lines:
            text = b" ".join(b"0 -20 Td (Strana %d, radek %d: prilis zlutoucky kun) Tj" % (page + 1, line)
                             for line in range(lines))
            content = b"BT /F1 12 Tf 72 760 Td " + text + b" ET"
        else:
            content = b"BT /F1 24 Tf 72 720 Td (Strana %d) Tj ET" % (page + 1)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 3 0 R >> >> >>" % (page_number + 1))
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % pages
    return build_pdf(objects, info=4)


def pdf_with_object_stream(plain, compressed, root=1, separator=b"\n"):
    """A PDF 1.5 file: `plain` objects numbered from 1, then `compressed`
    objects stored in one FlateDecode object stream (each followed by
    `separator`), indexed by a cross-reference stream."""
    import struct
    import zlib
    first = len(plain) + 1
    header = b" ".join(b"%d %d" % (first + i, 0) for i in range(len(compressed)))
    offsets, body = [], b""
    for obj in compressed:
        offsets.append(len(body))
        body += obj + separator
    header = b" ".join(b"%d %d" % (first + i, offsets[i]) for i in range(len(compressed))) + b"\n"
    data = zlib.compress(header + body)
    stream_number = first + len(compressed)
    xref_number = stream_number + 1
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    positions = {}
    for number, obj in enumerate(plain, start=1):
        positions[number] = len(out)
        out += b"%d 0 obj\n" % number + obj + b"\nendobj\n"
    positions[stream_number] = len(out)
    out += (b"%d 0 obj\n<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
            % (stream_number, len(compressed), len(header), len(data)) + data + b"\nendstream\nendobj\n")
    rows = [struct.pack(">BIH", 0, 0, 65535)]
    for number in range(1, xref_number + 1):
        if number in positions:
            rows.append(struct.pack(">BIH", 1, positions[number], 0))
        elif number == xref_number:
            rows.append(struct.pack(">BIH", 1, len(out), 0))
        else:
            rows.append(struct.pack(">BIH", 2, stream_number, number - first))
    table = b"".join(rows)
    xref_at = len(out)
    out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Root %d 0 R /Length %d >>\nstream\n"
            % (xref_number, xref_number + 1, root, len(table)) + table + b"\nendstream\nendobj\n")
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    return bytes(out)
