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


def freed_by_update(directory):
    """An update takes the last page out of the page tree and frees it and
    its content; an outline item still points at the page. Written over the
    plain sample, whose last page is objects 10 and 11."""
    with open(os.path.join(directory, "plain.pdf"), "rb") as f:
        data = f.read()
    objects = objects_of(data)
    assert b"Strana 3" in objects[11]
    objects[5] = b"<< /Type /Outlines /First 12 0 R /Last 12 0 R /Count 1 >>\n"
    objects[12] = b"<< /Title (Kapitola 3) /Parent 5 0 R /Dest [10 0 R /Fit] >>\n"
    body = b"%PDF-1.4\n"
    for number in sorted(objects):
        body += b"%d 0 obj\n" % number + objects[number] + b"endobj\n"
    trailer = re.search(rb"trailer\s*<<.*?>>\s*", data, re.S).group(0).replace(b"/Size 12", b"/Size 13")
    original = with_table(body + b"xref\n" + trailer + b"startxref\n0\n%%EOF\n")
    previous = int(re.search(rb"startxref\n(\d+)", original).group(1))
    pages = len(original)
    update = original + b"2 0 obj\n<< /Type /Pages /Kids [6 0 R 8 0 R] /Count 2 >>\nendobj\n"
    table = len(update)
    update += (b"xref\n0 1\n0000000000 65535 f \n2 1\n%010d 00000 n \n10 2\n0000000011 00001 f \n"
               b"0000000000 00001 f \ntrailer\n<< /Size 13 /Root 1 0 R /Info 4 0 R /Prev %d >>\n"
               b"startxref\n%d\n%%%%EOF\n" % (pages, previous, table))
    return update


def wrong_length(value, rc4=False):
    """Page 1's content declares the length `value`; the table is intact.
    With `rc4`, in an RC4-encrypted file."""
    def build(directory):
        if rc4:
            data = protected(directory, "--allow-weak-crypto", "--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=n")
        else:
            with open(os.path.join(directory, "plain.pdf"), "rb") as f:
                data = f.read()
        objects = objects_of(data)
        number = first_content(data)
        objects[number] = re.sub(rb"/Length \d+", b"/Length " + value, objects[number], count=1)
        return rewritten(data, objects)
    return build


XMP = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
       b'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""'
       b' xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Metadata v otevrene podobe</dc:title>'
       b'</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>')


def clear_metadata(rc4):
    """The XMP stream stored in the clear though the file declares its
    metadata encrypted, as some producers write it."""
    def build(directory):
        plain_path = os.path.join(directory, "plain.pdf")
        with open(plain_path, "rb") as f:
            objects = objects_of(f.read())
        objects[1] = objects[1].replace(b"/Type /Catalog", b"/Type /Catalog /Metadata 12 0 R")
        objects[12] = b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n" % len(XMP) + XMP + b"\nendstream\n"
        with open(plain_path, "rb") as f:
            data = rewritten(f.read().replace(b"/Size 12", b"/Size 13"), objects)
        with open(plain_path, "wb") as f:
            f.write(data)
        cipher = ["--allow-weak-crypto", "--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=n"] if rc4 else \
            ["--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=y"]
        data = protected(directory, *cipher)
        number = int(re.search(rb"/Metadata (\d+) 0 R", data).group(1))
        return with_table(replace_stream(data, number, XMP))
    return build


ESCAPED_INFO = (b"<< /Title (On \\markboth \\% 100\\%) /Subject (radek jedna\r\nradek dva\rtri)"
                b" /Keywords (\\101\\102\\7\\\r\npokracovani) /Author (heslovna tests) >>")


def string_escapes(encrypted):
    """Literal strings with an undefined escape, unescaped line breaks, octal
    codes and a continued line; with `encrypted`, RC4 ciphertext written as
    literal strings whose bytes are escaped the same ways."""
    def build(directory):
        plain_path = os.path.join(directory, "plain.pdf")
        with open(plain_path, "rb") as f:
            data = f.read()
        objects = objects_of(data)
        objects[4] = ESCAPED_INFO + b"\n"
        data = rewritten(data, objects)
        with open(plain_path, "wb") as f:
            f.write(data)
        if not encrypted:
            return data
        data = protected(directory, "--allow-weak-crypto", "--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=n")

        def literal(match):
            out = b"("
            for byte in bytes.fromhex(match.group(1).decode()):
                char = bytes([byte])
                out += {b"(": b"\\(", b")": b"\\)", b"\\": b"\\\\", b"\r": b"\\r"}.get(char, char)
                if char in b"aeiou":
                    out = out[:-1] + b"\\" + char  # undefined escapes: the character itself
            return out + b")"
        objects = objects_of(data)
        for number in objects:
            if number != encrypt_number(data):
                objects[number] = re.sub(rb"<([0-9a-f]+)>", literal, objects[number])
        return rewritten(data, objects)
    return build


def string_escapes_in_object_stream(directory):
    """The escaped document information inside an object stream."""
    with open(os.path.join(directory, "plain.pdf"), "rb") as f:
        objects = objects_of(f.read())
    # Numbers 4 (the information's) and 12 stay empty; it is number 13, in the stream.
    plain = [objects[n].rstrip(b"\n") for n in range(1, 12) if n != 4] + [b"null"]
    plain.insert(3, b"null")
    data = pdf_samples.pdf_with_object_stream(plain, [ESCAPED_INFO], root=1)
    return data.replace(b"/Root 1 0 R", b"/Root 1 0 R /Info 13 0 R")


def damaged_information(build):
    """The same input with a stray bracket in its document information, so
    that the object is read leniently when the table is rebuilt."""
    def build_damaged(directory):
        data = build(directory)
        info = int(re.search(rb"/Info (\d+) 0 R", data).group(1))
        header = re.search(rb"(?m)^%d 0 obj\s*<<" % info, data)
        return data[:header.end()] + b" /Stray ]" + data[header.end():]
    return build_damaged


def string_escapes_in_damaged_object_stream(directory):
    """The escaped document information inside an object stream whose
    dictionary holds a stray bracket: the rebuilt table repairs it into its
    update, where the parser reads its members."""
    data = string_escapes_in_object_stream(directory)
    at = data.index(b"/Type /ObjStm")
    return data[:at] + b"/Stray ] " + data[at:]


def string_escapes_in_encrypted_object_stream(directory):
    """The escaped document information inside an object stream, the file
    then protected with AES-128 (the stream is encrypted as a whole)."""
    data = string_escapes_in_object_stream(directory)
    with open(os.path.join(directory, "plain.pdf"), "wb") as f:
        f.write(data)
    return aes128(directory)


# Members of an object stream in the shapes a copy may carry them by their
# own bytes or write them anew: a comment inside a dictionary, names and hex
# strings spelt oddly, escapes, values that are no dictionary or array,
# bytes after a value within its member; nothing between the members.
ODD_MEMBERS = [b"<< /Title (Clenove proudu) /Extra [14 0 R 15 0 R 16 0 R 17 0 R 18 0 R 19 0 R 20 0 R] >>",
               b"<</A 1 %poznamka >> zde neni konec\n/B [2 (dva)]>>",
               b"<< /N /A#20B /H <ABC> /S (z\\vorka \\) a dal) >>",
               b"[21 0 R (v poli) /Jmeno 3.5]",
               b"42 ",
               b"(retezec sam)",
               b"<< /Tesne 1 >>",
               b"<< /Dalsi 2 >>",
               b"<< /Za 1 >> 7 0 R ",
               b"null"]


def odd_members_in_object_stream(directory):
    """Members of an object stream of every shape, reached from the document
    information (number 13, in the stream)."""
    with open(os.path.join(directory, "plain.pdf"), "rb") as f:
        objects = objects_of(f.read())
    plain = [objects[n].rstrip(b"\n") for n in range(1, 12) if n != 4] + [b"null"]
    plain.insert(3, b"null")
    data = pdf_samples.pdf_with_object_stream(plain, ODD_MEMBERS, root=1, separator=b"")
    return data.replace(b"/Root 1 0 R", b"/Root 1 0 R /Info 13 0 R")


def doubtful_key(content):
    """AES-256 with a damaged /UE: the password still opens it, the key it
    gives is wrong and /Perms says so. The pages have no content to show
    that; the text is in an annotation, or only in an attachment."""
    def build(directory):
        plain_path = os.path.join(directory, "plain.pdf")
        annotation = b" /Annots [4 0 R]" if content == "annotation" else b""
        objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
                   b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]" + annotation + b" >>",
                   b"<< /Type /Annot /Subtype /Text /Rect [72 700 92 720] /Contents (Poznamka v anotaci) >>"]
        with open(plain_path, "wb") as f:
            f.write(pdf_samples.build_pdf(objects))
        if content == "attachment":
            attachment = os.path.join(directory, "priloha.txt")
            with open(attachment, "wb") as f:
                f.write(b"Obsah prilohy, jen text.\n" * 40)
            qpdf(["--add-attachment", attachment, "--"], plain_path, plain_path + ".new")
            os.replace(plain_path + ".new", plain_path)
        data = protected(directory, "--encrypt", PASSWORD, PASSWORD, "256")
        user_key = re.search(rb"/UE <([0-9a-f]{64})>", data)
        damaged = user_key.group(1)[:10] + (b"0" if user_key.group(1)[10:11] != b"0" else b"1") + user_key.group(1)[11:]
        return data[:user_key.start(1)] + damaged + data[user_key.end(1):]
    return build


def odd_utf16_aes256(directory):
    """AES-256 strings in UTF-16 with an odd number of bytes (a producer's
    slip): the padding must go all the same."""
    plain_path = os.path.join(directory, "plain.pdf")
    with open(plain_path, "rb") as f:
        data = f.read()
    objects = objects_of(data)
    objects[4] = b"<< /Title (Zkusebni dokument) /Author <FEFF004A0061006E00> >>\n"
    with open(plain_path, "wb") as f:
        f.write(rewritten(data, objects))
    return protected(directory, "--encrypt", PASSWORD, PASSWORD, "256")


def short_aes_string(directory):
    """One AES string of the document information four bytes short."""
    data = aes128(directory)
    objects = objects_of(data)
    info = int(re.search(rb"/Info (\d+) 0 R", data).group(1))
    objects[info] = re.sub(rb"/Title <([0-9a-f]+)([0-9a-f]{8})>", rb"/Title <\1>", objects[info])
    return rewritten(data, objects)


def rebuilt(build):
    """The same input behind junk before its header: every offset is off, so
    its table is rebuilt from the objects found in the bytes."""
    def build_rebuilt(directory):
        return b"junk before the header\n" + build(directory)
    return build_rebuilt


def rewritten(data, objects):
    """The file's header and trailer around `objects`, behind a new table."""
    body = re.match(rb"%PDF[^\n]*\n(%[^\n]*\n)?", data).group(0)
    for number in sorted(objects):
        body += b"%d 0 obj\n" % number + objects[number] + b"endobj\n"
    trailer = re.search(rb"trailer\s*<<.*?>>\s*", data, re.S).group(0)
    return with_table(body + b"xref\n" + trailer + b"startxref\n0\n%%EOF\n")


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


def rc4(key, data):
    state, j = list(range(256)), 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) % 256
        state[i], state[j] = state[j], state[i]
    out, i, j = bytearray(), 0, 0
    for byte in data:
        i = (i + 1) % 256
        j = (j + state[i]) % 256
        state[i], state[j] = state[j], state[i]
        out.append(byte ^ state[(state[i] + state[j]) % 256])
    return bytes(out)


def object_key(file_key, number, aes):
    import hashlib
    salt = b"sAlT" if aes else b""
    return hashlib.md5(file_key + number.to_bytes(3, "little") + b"\0\0" + salt).digest()[:16]


def aes_plain(file_key, number, stored):
    """Data AES-128 encrypted for object `number`, decrypted."""
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    decryptor = Cipher(algorithms.AES(object_key(file_key, number, True)), modes.CBC(stored[:16])).decryptor()
    plain = decryptor.update(stored[16:]) + decryptor.finalize()
    return plain[:-plain[-1]]


def aes_to_rc4(file_key, number, stored):
    """Data AES-128 encrypted for object `number`, encrypted with RC4 instead."""
    return rc4(object_key(file_key, number, False), aes_plain(file_key, number, stored))


def file_key_of(directory):
    shown = subprocess.run(["qpdf", "--show-encryption-key", "--show-encryption", "--password=" + PASSWORD,
                            os.path.join(directory, "source.pdf")], capture_output=True, check=True).stdout
    return bytes.fromhex(re.search(rb"Encryption key = ([0-9a-f]+)", shown).group(1).decode())


def aes_data_ending_in(last_byte):
    """AES-128, as qpdf writes it (no end of line before "endstream"), the
    first page's content encrypted anew until its last byte is `last_byte`,
    and its /Length misspelt: the data runs to "endstream"."""
    def build(directory):
        from cryptography.hazmat.primitives import padding
        from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
        data = aes128(directory)
        number = first_content(data)
        stored = re.search(rb"\n%d 0 obj\n<<.*?/Length (\d+).*?>>\nstream\n" % number, data, re.S)
        plain = aes_plain(file_key_of(directory), number, data[stored.end():stored.end() + int(stored.group(1))])
        padder = padding.PKCS7(128).padder()
        padded = padder.update(plain) + padder.finalize()
        key = object_key(file_key_of(directory), number, True)
        for attempt in range(100000):
            iv = attempt.to_bytes(16, "big")
            encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
            cipher = iv + encryptor.update(padded) + encryptor.finalize()
            if cipher[-1:] == last_byte:
                break
        data = replace_stream(data, number, cipher)
        at = data.find(b"\n%d 0 obj\n" % number)
        return data[:at] + data[at:].replace(b"/Length", b"/Lenxth", 1)
    return build


def filters_apart(rc4_part):
    """Strings and streams under different crypt filters, one of them RC4
    (`rc4_part`: "strings" or "streams"), the other AES-128 as /StdCF; or
    (`rc4_part` None) streams stored in the clear under /StmF /Identity."""
    def build(directory):
        data = aes128(directory)
        file_key = file_key_of(directory)
        encrypt = encrypt_number(data)
        objects = objects_of(data)
        for number, body in objects.items():
            if number == encrypt:
                continue
            if rc4_part == "strings":
                # In the values only: stream data may hold "<...>" by chance.
                values, keyword, stream_data = body.partition(b"\nstream\n")
                values = re.sub(rb"<([0-9a-f]+)>", lambda m: b"<" + aes_to_rc4(
                    file_key, number, bytes.fromhex(m.group(1).decode())).hex().encode() + b">", values)
                body = values + keyword + stream_data
            else:
                stream = re.search(rb"/Length (\d+) >>\nstream\n", body)
                if stream:
                    end = stream.end() + int(stream.group(1))
                    plain = (aes_to_rc4 if rc4_part else aes_plain)(file_key, number, body[stream.end():end])
                    body = b"<< /Length %d >>\nstream\n" % len(plain) + plain + b"\n" + body[end:]
            objects[number] = body
        cf = objects[encrypt]
        assert b"/StdCF" in cf
        if rc4_part is None:
            objects[encrypt] = cf.replace(b"/StmF /StdCF", b"/StmF /Identity")
            return rewritten(data, objects)
        cf = cf.replace(b"/CF <<", b"/CF << /RcCF << /CFM /V2 /Length 16 /AuthEvent /DocOpen >>")
        cf = cf.replace(b"/StrF /StdCF" if rc4_part == "strings" else b"/StmF /StdCF",
                        b"/StrF /RcCF" if rc4_part == "strings" else b"/StmF /RcCF")
        objects[encrypt] = cf
        return rewritten(data, objects)
    return build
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


def spoilt_at_end(data):
    """`data` with its last few bytes garbled: the Flate stream it ends with
    fails only there, after a lenient decoder has passed nearly all of it
    on to the next filter."""
    return data[:-12] + bytes(b ^ 0x55 for b in data[-12:-4]) + data[-4:]


def xref_stream(rows, number, size_extra=b"", padding=False, spoilt=False):
    """A cross-reference stream object over `rows` (type, field 2, field 3)."""
    table = b"".join(struct.pack(">BIH", *row) for row in rows)
    if padding:
        data = chain_bomb(table)
        if spoilt:
            data = spoilt_at_end(data)
        return stream_object(number, b"/Type /XRef /Size %d /W [1 4 2] /Root 3 0 R%s" % (len(rows), size_extra), data)
    return (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Root 3 0 R /Length %d >>\nstream\n"
            % (number, len(rows), len(table)) + table + b"\nendstream\nendobj\n")


PAGE_OBJECTS = [
    b"<< /Type /Catalog /Pages 4 0 R >>",
    b"<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 4 0 R /MediaBox [0 0 595 842] >>",
]


def bomb_in(object_stream_bomb, xref_bomb, stream_type=b"/ObjStm", spoilt=False):
    """The page objects in an object stream (objects 3 to 5), listed by a
    cross-reference stream; either one may be the bomb. The stream's /Type
    may be given some other way than by its name. Spoilt, the object
    stream's dictionary holds a number PoDoFo cannot parse (a rebuilt table
    repairs it), and the bomb fails to decode at its very end, so that no
    scan knows its size."""
    header = b" ".join(b"%d %d" % (3 + i, sum(len(o) + 1 for o in PAGE_OBJECTS[:i]))
                       for i in range(len(PAGE_OBJECTS))) + b"\n"
    members = header + b"".join(o + b"\n" for o in PAGE_OBJECTS)
    entries = b"/Type %s /N %d%s /First %d" % (stream_type, len(PAGE_OBJECTS), b"\xff\xff" if spoilt else b"",
                                              len(header))
    if object_stream_bomb:
        data = chain_bomb(members)
        container = stream_object(1, entries, spoilt_at_end(data) if spoilt else data)
    else:
        data = zlib.compress(members)
        container = (b"1 0 obj\n<< %s /Filter /FlateDecode /Length %d >>\nstream\n" % (entries, len(data)) + data +
                     b"\nendstream\nendobj\n")
    out = b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"
    rows = [(0, 0, 65535), (1, len(out), 0), (1, len(out) + len(container), 0)]
    rows += [(2, 1, i) for i in range(len(PAGE_OBJECTS))]
    out += container
    xref_at = len(out)
    out += xref_stream(rows, 2, padding=xref_bomb, spoilt=spoilt)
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
    "encryption_in_object_stream": encryption_in_object_stream(False),
    "encryption_in_object_stream_behind_decoy": encryption_in_object_stream(True),
    "strings_under_their_own_rc4_filter": filters_apart("strings"),
    "streams_under_their_own_rc4_filter": filters_apart("streams"),
    "streams_in_the_clear_identity": filters_apart(None),
    "aes_data_ending_in_cr": aes_data_ending_in(b"\r"),
    "aes_data_ending_in_lf": aes_data_ending_in(b"\n"),
    "aes_data_ending_in_lf_rebuilt": rebuilt(aes_data_ending_in(b"\n")),
    "freed_by_update": freed_by_update,
    "freed_by_update_rebuilt": rebuilt(freed_by_update),
    "length_zero": wrong_length(b"0"),
    "length_short": wrong_length(b"10"),
    "length_negative": wrong_length(b"-5"),
    "length_short_rc4": wrong_length(b"10", rc4=True),
    "metadata_in_the_clear_aes": clear_metadata(False),
    "metadata_in_the_clear_rc4": clear_metadata(True),
    "string_escapes": string_escapes(False),
    "string_escapes_rc4_ciphertext": string_escapes(True),
    "string_escapes_in_object_stream": string_escapes_in_object_stream,
    "odd_members_in_object_stream": odd_members_in_object_stream,
    "string_escapes_in_object_stream_rebuilt": rebuilt(string_escapes_in_object_stream),
    "string_escapes_in_encrypted_object_stream_rebuilt": rebuilt(string_escapes_in_encrypted_object_stream),
    "string_escapes_in_damaged_object_stream_rebuilt": rebuilt(string_escapes_in_damaged_object_stream),
    "string_escapes_damaged_rebuilt": rebuilt(damaged_information(string_escapes(False))),
    "string_escapes_rc4_ciphertext_damaged_rebuilt": rebuilt(damaged_information(string_escapes(True))),
    "doubtful_key_annotation_only": doubtful_key("annotation"),
    "doubtful_key_attachment_only": doubtful_key("attachment"),
    "odd_utf16_aes256": odd_utf16_aes256,
    "short_aes_string": short_aes_string,
    "short_aes_string_rebuilt": rebuilt(short_aes_string),
    "length_beyond_file_aes": length_beyond_file("--encrypt", PASSWORD, PASSWORD, "128", "--use-aes=y"),
    "length_beyond_file_rc4": length_beyond_file("--allow-weak-crypto", "--encrypt", PASSWORD, PASSWORD, "128",
                                                 "--use-aes=n"),
    "bomb_in_object_stream": lambda directory: bomb_in(True, False),
    "bomb_in_object_stream_rebuilt": rebuilt(lambda directory: bomb_in(True, False)),
    "bomb_in_xref_stream": lambda directory: bomb_in(False, True),
    "bomb_in_spoilt_xref_stream": lambda directory: bomb_in(False, True, spoilt=True),
    "bomb_in_repaired_object_stream": rebuilt(lambda directory: bomb_in(True, False, spoilt=True)),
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
