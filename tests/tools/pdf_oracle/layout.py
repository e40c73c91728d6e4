"""Puts a generated document's objects into a file: a classic table, a
cross-reference stream, object streams or a hybrid file, an optional
incremental update, encryption, and the layout deviations (damage)."""

from model import Name, Ref, Stream, String, Writer, deflated_bomb
from security import Handler


def security_handler(document):
    if document.encryption == "none":
        return None
    rng = document.rng
    string_filter = stream_filter = None
    if document.has("strf-ne-stmf"):
        string_filter, stream_filter = rng.choice([("V2", "AESV2"), ("AESV2", "V2")])
    if document.has("identity-strings"):
        string_filter = "Identity"
    if document.has("identity-streams"):
        stream_filter = "Identity"
    default = {"R4-RC4": "V2", "R4-AES": "AESV2", "R5": "AESV3", "R6": "AESV3"}.get(document.encryption)
    return Handler(document.encryption, document.user.encode(), document.owner.encode(), document.file_id, rng,
                   string_filter=string_filter or default, stream_filter=stream_filter or default,
                   encrypt_metadata=not document.has("encrypt-metadata-false"))


class FileWriter:
    def __init__(self, document):
        self.document = document
        self.handler = security_handler(document)
        self.clear = set()  # object numbers never encrypted
        self.writer = Writer(self.encrypt if self.handler else None)
        self.out = bytearray()
        self.offsets = {}  # number -> (type, field2, field3)
        self.next_number = max(document.objects) + 1

    def encrypt(self, number, generation, data, kind):
        if number in self.clear:
            return data
        return self.handler.encrypt(number, generation, data, kind)

    def put(self, number, value):
        generation = self.document.generations.get(number, 0)
        self.offsets[number] = (1, len(self.out), generation)
        self.out += self.writer.indirect(number, generation, value)

    def new_number(self):
        number = self.next_number
        self.next_number += 1
        self.document.generations[number] = 0
        return number


def resolve_indirect_lengths(file_writer, objects):
    """A stream whose /Length is an indirect object: the object holds the
    true length, or a wrong one."""
    for number, value in list(objects.items()):
        if isinstance(value, Stream) and isinstance(value.length, str):
            wrong = value.length == "indirect-wrong"
            value.length = None
            generation = file_writer.document.generations.get(number, 0)
            _, data = file_writer.writer.stream_parts(value, number, generation)
            length_number = file_writer.new_number()
            objects[length_number] = len(data) + (7 if wrong else 0)
            value.length = Ref(length_number)


def object_stream(file_writer, members, objects, bomb_size=0):
    """An object stream holding `members` (numbers of generation 0),
    followed by `bomb_size` spaces behind a chain of filters."""
    writer = Writer(None)  # members are encrypted with their stream, not one by one
    header, body = [], bytearray()
    for number in members:
        header.append(b"%d %d" % (number, len(body)))
        body += writer.value(objects[number]) + b"\n"
    head = b" ".join(header) + b"\n"
    entries = {Name("Type"): Name("ObjStm"), Name("N"): len(members), Name("First"): len(head)}
    if not bomb_size:
        return Stream(entries, head + bytes(body), ["FlateDecode"])
    stream = Stream(entries, b"", ["FlateDecode", "FlateDecode", "ASCIIHexDecode"])
    stream.encoded = deflated_bomb(bomb_size, head + bytes(body))
    return stream


def write_document(document):
    rng = document.rng
    document.file_id = bytes(rng.getrandbits(8) for _ in range(16))
    fw = FileWriter(document)
    objects = dict(document.objects)
    trailer = {Name("Root"): document.catalog_ref, Name("Info"): document.info_ref,
               Name("ID"): [String(document.file_id, "hex", encrypt=False)] * 2}
    if fw.handler:
        encrypt_number = fw.new_number()
        objects[encrypt_number] = fw.handler.dictionary
        fw.clear.add(encrypt_number)
        trailer[Name("Encrypt")] = Ref(encrypt_number)
    resolve_indirect_lengths(fw, objects)
    fw.out += b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"

    members = []
    if document.layout in ("stream-objstm", "hybrid"):
        members = [n for n, v in sorted(objects.items())
                   if not isinstance(v, Stream) and document.generations.get(n, 0) == 0
                   and n != trailer.get(Name("Encrypt"), Ref(-1)).number
                   and not (document.layout == "hybrid" and n == document.catalog_ref.number)]
    if document.has("encrypt-in-objstm"):
        encrypt_members = [trailer[Name("Encrypt")].number]
    else:
        encrypt_members = []
    for number, value in sorted(objects.items()):
        if number not in members and number not in encrypt_members:
            fw.put(number, value)
    containers = []
    for group, clear in ((members, False), (encrypt_members, True)):
        if not group:
            continue
        number = fw.new_number()
        if clear:
            fw.clear.add(number)
        bomb = 0 if clear or not document.has("bomb-objstm") else 160 << 20
        fw.put(number, object_stream(fw, group, objects, bomb))
        for index, member in enumerate(group):
            fw.offsets[member] = (2, number, index)
        containers.append(number)

    size = max(fw.offsets) + 1
    start = write_section(fw, document, trailer, size, first=True)
    start = write_update(fw, document, trailer, start)
    finish(fw, document, start)
    return bytes(fw.out)


def table_bytes(entries, subsections, shift):
    """A classic table for `entries` {number: (type, f2, f3)}, object 0 free."""
    numbers = sorted(entries)
    out = bytearray(b"xref\n")
    groups = []
    if subsections:
        run = []
        for number in numbers:
            if run and number != run[-1] + 1:
                groups.append(run)
                run = []
            run.append(number)
        groups.append(run)
    else:
        groups = [list(range(numbers[0], numbers[-1] + 1))]
    for group in groups:
        out += b"%d %d\n" % (group[0], len(group))
        for number in group:
            kind, f2, f3 = entries.get(number, (0, 0, 65535))
            if kind == 1:
                out += b"%010d %05d n\r\n" % (f2 + shift, f3)
            else:
                out += b"%010d %05d f\r\n" % (f2 if kind == 0 else 0, f3 if kind == 0 else 0)
    return bytes(out)


def write_section(fw, document, trailer, size, first):
    """The cross-reference section for every object put so far (first) or
    for the update's objects; returns the section's offset."""
    shift = 7 if document.has("xref-offsets-shifted") else 0
    entries = dict(fw.offsets) if first else fw.update_entries
    if first:
        entries[0] = (0, 0, 65535)
    layout = document.layout
    if layout == "table" or (layout == "hybrid" and not first):
        return write_table(fw, document, entries, trailer, size, shift, first)
    if layout == "hybrid":
        hidden = {n: e for n, e in entries.items() if e[0] == 2}
        direct = {n: e for n, e in entries.items() if e[0] != 2}
        stream_number = fw.new_number()
        fw.clear.add(stream_number)
        stream_offset = len(fw.out)
        fw.out += fw.writer.indirect(stream_number, 0, xref_stream(hidden, trailer, size + 1, False, 0))
        direct[stream_number] = (1, stream_offset, 0)
        hybrid_trailer = dict(trailer)
        hybrid_trailer[Name("XRefStm")] = stream_offset
        return write_table(fw, document, direct, hybrid_trailer, size + 1, shift, first=False)
    stream_number = fw.new_number()
    fw.clear.add(stream_number)
    offset = len(fw.out)
    entries[stream_number] = (1, offset, 0)
    fw.out += fw.writer.indirect(stream_number, 0, xref_stream(
        entries, trailer, max(size, stream_number + 1), document.has("xref-stream-widths"), shift))
    return offset


def write_table(fw, document, entries, trailer, size, shift, first=True):
    offset = len(fw.out)
    fw.out += table_bytes(entries, document.has("xref-subsections") or first is False, shift)
    fw.out += b"trailer\n" + fw.writer.value(dict(trailer, **{Name("Size"): size})) + b"\n"
    return offset


def xref_stream(entries, trailer, size, unusual_widths, shift):
    widths = [1, 4, 1] if unusual_widths else [1, 3, 2]
    numbers = sorted(entries)
    groups, run = [], []
    for number in numbers:
        if run and number != run[-1] + 1:
            groups.append(run)
            run = []
        run.append(number)
    groups.append(run)
    rows = bytearray()
    for number in numbers:
        kind, f2, f3 = entries[number]
        if kind == 1:
            f2 += shift
        rows += bytes([kind]) + f2.to_bytes(widths[1], "big") + min(f3, 255 if widths[2] == 1 else 65535) \
            .to_bytes(widths[2], "big")
    dictionary = dict(trailer)
    dictionary.update({Name("Type"): Name("XRef"), Name("Size"): size, Name("W"): widths,
                       Name("Index"): sum(([g[0], len(g)] for g in groups), [])})
    return Stream(dictionary, bytes(rows), ["FlateDecode"], encrypt=False)


def write_update(fw, document, trailer, previous):
    """An incremental update: a new title, or a page and its content freed."""
    if document.has("update-twice"):
        previous = write_one_update(fw, document, trailer, previous, "Updated %d", False)
        return write_one_update(fw, document, trailer, previous, "Updated again %d", False)
    if not (document.has("update-title") or document.has("update-free-page")):
        return previous
    return write_one_update(fw, document, trailer, previous, "Updated %d" if document.has("update-title") else None,
                            document.has("update-free-page"))


def write_one_update(fw, document, trailer, previous, title_format, free_page):
    fw.update_entries = {}
    changed = {}
    if title_format:
        info = dict(document.objects[document.info_ref.number])
        title = title_format % document.seed
        info[Name("Title")] = String(title.encode())
        document.truth["strings"]["Title"] = title
        changed[document.info_ref.number] = info
    if free_page:
        kids = list(document.kids)
        gone = kids.pop(1)
        page = document.objects[gone.number]
        content = page[Name("Contents")]
        pages = dict(document.objects[document.pages_ref.number])
        pages[Name("Kids")] = kids
        pages[Name("Count")] = len(kids)
        changed[document.pages_ref.number] = pages
        for ref in (gone, content):
            fw.update_entries[ref.number] = (0, 0, document.generations.get(ref.number, 0) + 1)
        document.truth["deleted"] = document.truth["pages"].pop(1)
        fw.update_entries[0] = (0, 0, 65535)
    for number, value in changed.items():
        generation = document.generations.get(number, 0)
        fw.update_entries[number] = (1, len(fw.out), generation)
        fw.out += fw.writer.indirect(number, generation, value)
    update_trailer = dict(trailer)
    update_trailer[Name("Prev")] = previous
    size = max(list(fw.offsets) + list(fw.update_entries)) + 1
    if document.layout in ("stream", "stream-objstm"):
        size += 1
    return write_section(fw, document, update_trailer, size, first=False)


def finish(fw, document, start):
    if not document.has("no-startxref"):
        fw.out += b"startxref\n%d\n" % start
    fw.out += b"%%EOF\n"
    if document.has("trailing-garbage"):
        fw.out += b"\x00garbage after the end\n" * 4
    if document.has("garbage-prefix"):
        fw.out[:0] = b"junk before the header\n"
