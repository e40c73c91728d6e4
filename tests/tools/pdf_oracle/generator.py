#!/usr/bin/env python3
"""Writes PDF documents from the format's rules, each with one or two
deviations a reader must handle, and with what the document holds (page
text, strings, attachment, metadata) and its password known.

Usage: generator.py SEED OUT.pdf [DEVIATION,...]
    writes the document and OUT.pdf.json (what it holds); a list of
    deviations (possibly empty: "") replaces the seed's own choice.
Every document is the same for the same seed and list.
"""
import functools
import json
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layout import write_document  # noqa: E402
from model import Name, Ref, Stream, String, deflated_bomb  # noqa: E402

ENCRYPTIONS = ["none", "none", "R2", "R3-40", "R3", "R4-RC4", "R4-AES", "R5", "R6", "R6"]
LAYOUTS = ["table", "table", "stream", "stream-objstm", "hybrid"]
FILTER_CHAINS = [[], ["FlateDecode"], ["FlateDecode"], ["FlateDecode", "ASCIIHexDecode"],
                 ["ASCII85Decode", "FlateDecode"], ["RunLengthDecode"], ["FlateDecode", "FlateDecode"],
                 ["ASCIIHexDecode"]]
# Deviations from the plainest spelling of a document; each document takes
# up to two. Some only make sense with some encryptions or layouts.
DEVIATIONS = ["length-zero", "length-short", "length-long", "length-negative", "length-indirect",
              "length-indirect-wrong", "escape-undefined", "string-eol", "string-spelling",
              "update-title", "update-free-page", "xref-offsets-shifted", "no-startxref",
              "garbage-prefix", "trailing-garbage", "strf-ne-stmf", "identity-strings",
              "identity-streams", "encrypt-metadata-false", "clear-metadata", "damaged-string",
              "encrypt-in-objstm", "generation-nonzero", "xref-stream-widths", "annotation-only-text",
              "crypt-filter-identity-stream", "xref-subsections", "odd-utf16-author", "unicode-password",
              "update-twice"]
# Decompression bombs cost the readers seconds each: only a few documents get one.
BOMBS = ["bomb-xobject", "bomb-objstm"]
BOMB_SHARE = 0.03
BOMB_SIZE = 160 << 20  # decoded bytes of a decompression bomb
# Passwords that SASLprep changes or prohibits; readers take their UTF-8 bytes.
UNICODE_PASSWORDS = ["heslo\u00ad%d", "\u017elu\u0165 %d", "tab\t%d", "nb\u00a0sp%d", "emoji\U0001f600%d"]
WORDS = ["alfa", "bravo", "delta", "echo", "kilo", "lima", "oscar", "tango", "victor", "zulu"]
XMP = (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
       b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
       b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>%s</dc:title>'
       b'</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end="w"?>')


def compatible(deviation, encryption, layout):
    encrypted = encryption != "none"
    needs_crypt_filters = encryption in ("R4-RC4", "R4-AES", "R5", "R6")
    if deviation in ("strf-ne-stmf",):
        return encryption in ("R4-RC4", "R4-AES")
    if deviation in ("identity-strings", "identity-streams", "encrypt-metadata-false",
                     "crypt-filter-identity-stream"):
        return needs_crypt_filters
    if deviation in ("clear-metadata", "generation-nonzero"):
        return encrypted
    if deviation == "damaged-string":
        return encryption in ("R4-AES", "R5", "R6")
    if deviation in ("encrypt-in-objstm", "xref-stream-widths"):
        return layout in ("stream", "stream-objstm") and (encrypted or deviation == "xref-stream-widths")
    if deviation in ("xref-subsections",):
        return layout in ("table", "hybrid")
    if deviation == "annotation-only-text":
        return encrypted
    if deviation == "unicode-password":
        return encryption in ("R5", "R6")
    if deviation == "bomb-objstm":
        return layout in ("stream-objstm", "hybrid")
    return True


class Document:
    def __init__(self, seed, deviations=None):
        self.rng = random.Random(seed)
        self.seed = seed
        rng = self.rng
        self.encryption = rng.choice(ENCRYPTIONS)
        self.layout = rng.choice(LAYOUTS)
        candidates = [d for d in DEVIATIONS if compatible(d, self.encryption, self.layout)]
        self.deviations = sorted(rng.sample(candidates, rng.choice([0, 1, 1, 2, 2])))
        if rng.random() < BOMB_SHARE:
            bombs = [d for d in BOMBS if compatible(d, self.encryption, self.layout)]
            self.deviations = sorted(set(self.deviations[:1] + [rng.choice(bombs)]))
        if deviations is not None:
            self.deviations = sorted(deviations)
        self.objects = {}
        self.generations = {}
        self.truth = {"seed": seed, "encryption": self.encryption, "layout": self.layout,
                      "deviations": self.deviations, "pages": [], "deleted": [], "strings": {}}
        self.user = "" if rng.random() < 0.1 else "u%dx" % rng.randrange(10 ** 6)
        self.owner = "o%dy" % rng.randrange(10 ** 6)
        if self.has("unicode-password"):
            self.user = rng.choice(UNICODE_PASSWORDS) % rng.randrange(100)
        self.truth.update(user=self.user, owner=self.owner, wrong="w" + self.user + "z")

    def has(self, deviation):
        return deviation in self.deviations

    def add(self, value, number=None):
        number = number or (max(self.objects, default=0) + 1)
        self.objects[number] = value
        self.generations.setdefault(number, 3 if self.has("generation-nonzero") and number % 2 else 0)
        return Ref(number, self.generations[number])

    def token(self, page, letter="a"):
        return "tok%dp%d%s" % (self.seed, page, letter)

    def content(self, page):
        words = " ".join(self.rng.sample(WORDS, 3))
        text = ("BT /F1 14 Tf 72 720 Td (%s %s) Tj 0 -20 Td (%s) Tj ET\n" %
                (self.token(page), words, self.token(page, "b"))).encode()
        filters = self.rng.choice(FILTER_CHAINS)
        length = None
        if page == 1:
            length = self.wrong_length(len(text), filters)
        crypt = "Identity" if page == 1 and self.has("crypt-filter-identity-stream") else None
        return Stream({}, text, filters, length=length, crypt_filter=crypt), words

    def wrong_length(self, size, filters):
        if self.has("length-zero"):
            return 0
        if self.has("length-short"):
            return 10
        if self.has("length-long"):
            return 10_000
        if self.has("length-negative"):
            return -5
        if self.has("length-indirect"):
            return "indirect"
        if self.has("length-indirect-wrong"):
            return "indirect-wrong"
        return None

    def text_string(self, text, key):
        """A string value with the spelling this document uses for `key`."""
        value = text.encode("latin-1")
        if key == "Title" and self.has("escape-undefined"):
            # \m and \% are no escapes: only the backslash goes.
            raw = b"(" + value + b" On \\markboth \\%s)"
            self.truth["strings"][key] = (value + b" On markboth %s").decode("latin-1")
            return String(value + b" On markboth %s", raw=None if self.encryption != "none" else raw,
                          form="literal")
        if key == "Subject" and self.has("string-eol"):
            raw = b"(" + value + b" line1\r\nline2\rline3)"
            real = value + b" line1\nline2\nline3"
            self.truth["strings"][key] = real.decode("latin-1")
            return String(real, raw=None if self.encryption != "none" else raw)
        self.truth["strings"][key] = text
        form = "hex" if self.rng.random() < 0.3 else "literal"
        string = String(value, form)
        if self.has("string-spelling") and form == "literal":
            string.style = self.rng.choice(["octal", "short-octal", "continuation", "balanced"])
        elif self.has("string-spelling"):
            string.style = self.rng.choice(["spaced", "odd"])
        return string

    def build(self):
        rng = self.rng
        font = self.add({Name("Type"): Name("Font"), Name("Subtype"): Name("Type1"),
                         Name("BaseFont"): Name("Helvetica"), Name("Encoding"): Name("WinAnsiEncoding")})
        pages_ref = self.add(None)  # the page tree, filled in below
        page_count = 3 if self.has("update-free-page") else rng.choice([1, 2, 3])
        kids = []
        for page in range(1, page_count + 1):
            stream, words = self.content(page)
            content = self.add(stream)
            resources = {Name("Font"): {Name("F1"): font}}
            if page == 1 and self.has("bomb-xobject"):
                # A form the page does not draw, whose chain of filters
                # decodes a few kilobytes into BOMB_SIZE bytes.
                bomb = Stream({Name("Type"): Name("XObject"), Name("Subtype"): Name("Form"),
                               Name("BBox"): [0, 0, 10, 10]}, b"",
                              ["FlateDecode", "FlateDecode", "ASCIIHexDecode"])
                bomb.encoded = xobject_bomb()
                resources[Name("XObject")] = {Name("Unused"): self.add(bomb)}
            kids.append(self.add({Name("Type"): Name("Page"), Name("Parent"): pages_ref,
                                  Name("MediaBox"): [0, 0, 612, 792], Name("Contents"): content,
                                  Name("Resources"): resources}))
            self.truth["pages"].append([self.token(page), self.token(page, "b")])
        self.objects[pages_ref.number] = {Name("Type"): Name("Pages"), Name("Kids"): list(kids),
                                          Name("Count"): len(kids)}
        catalog = {Name("Type"): Name("Catalog"), Name("Pages"): pages_ref}
        self.add_extras(catalog, kids, rng)
        catalog_ref = self.add(catalog)
        info = {Name("Title"): self.text_string("Title (%d)" % self.seed, "Title"),
                Name("Producer"): self.text_string("oracle generator", "Producer")}
        if rng.random() < 0.5 or self.has("string-eol"):
            info[Name("Subject")] = self.text_string("Subject %d" % self.seed, "Subject")
        if self.has("odd-utf16-author") or rng.random() < 0.3:
            author = "Autor \u017dlu\u0165ou\u010dk\u00fd %d" % self.seed
            data = b"\xfe\xff" + author.encode("utf-16-be")
            if self.has("odd-utf16-author"):
                data += b"\x00"  # one stray byte: a reader drops it
            self.truth["strings"]["Author"] = author
            info[Name("Author")] = String(data, rng.choice(["hex", "literal"]))
        info_ref = self.add(info)
        self.catalog_ref, self.info_ref, self.pages_ref, self.kids = catalog_ref, info_ref, pages_ref, kids
        return self

    def add_extras(self, catalog, kids, rng):
        first = self.objects[kids[0].number]
        if self.has("annotation-only-text") or rng.random() < 0.4:
            text = "note %d comment" % self.seed
            self.truth["strings"]["Annotation"] = text
            annotation = {Name("Type"): Name("Annot"), Name("Subtype"): Name("Text"),
                          Name("Rect"): [100, 100, 120, 120], Name("Contents"): String(text.encode()),
                          Name("NM"): String(b"annot-%d" % self.seed)}
            if self.has("damaged-string"):
                annotation[Name("T")] = String(b"damaged value here", encrypt=True)
                annotation[Name("T")].damage = True
            first[Name("Annots")] = [self.add(annotation)]
        if rng.random() < 0.4 or self.has("update-free-page"):
            outline_item = {Name("Title"): String(b"Chapter %d" % self.seed), Name("Dest"): [kids[1] if self.has("update-free-page") else kids[-1], Name("Fit")]}
            item_ref = self.add(outline_item)
            outlines = self.add({Name("Type"): Name("Outlines"), Name("First"): item_ref,
                                 Name("Last"): item_ref, Name("Count"): 1})
            outline_item[Name("Parent")] = outlines
            catalog[Name("Outlines")] = outlines
            self.truth["strings"]["Outline"] = "Chapter %d" % self.seed
        if rng.random() < 0.3:
            data = b"attached %d content\n" % self.seed * 3
            embedded = self.add(Stream({Name("Type"): Name("EmbeddedFile")}, data, ["FlateDecode"]))
            file_spec = self.add({Name("Type"): Name("Filespec"), Name("F"): String(b"a.txt"),
                             Name("UF"): String(b"a.txt"), Name("EF"): {Name("F"): embedded}})
            catalog[Name("Names")] = {Name("EmbeddedFiles"): {Name("Names"): [String(b"a.txt"), file_spec]}}
            self.truth["attachment"] = data.decode()
        if rng.random() < 0.3:
            value = "field %d" % self.seed
            field = self.add({Name("FT"): Name("Tx"), Name("T"): String(b"name"), Name("V"): String(value.encode()),
                              Name("Type"): Name("Annot"), Name("Subtype"): Name("Widget"),
                              Name("Rect"): [300, 300, 400, 320], Name("P"): kids[0]})
            first.setdefault(Name("Annots"), []).append(field)
            catalog[Name("AcroForm")] = {Name("Fields"): [field]}
            self.truth["strings"]["Field"] = value
        if rng.random() < 0.4 or self.has("clear-metadata") or self.has("encrypt-metadata-false"):
            title = b"xmp%d" % self.seed
            stream = Stream({Name("Type"): Name("Metadata"), Name("Subtype"): Name("XML")}, XMP % title)
            if self.has("clear-metadata") or self.has("encrypt-metadata-false"):
                stream.encrypt = False
            catalog[Name("Metadata")] = self.add(stream)
            self.truth["xmp"] = title.decode()


@functools.lru_cache(maxsize=1)
def xobject_bomb():
    return deflated_bomb(BOMB_SIZE)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    seed, target = int(sys.argv[1]), sys.argv[2]
    forced = sys.argv[3].split(",") if len(sys.argv) == 4 else None
    data, truth = generate(seed, [d for d in forced if d] if forced is not None else None)
    with open(target, "wb") as f:
        f.write(data)
    with open(target + ".json", "w") as f:
        json.dump(truth, f, indent=1)


def generate(seed, deviations=None):
    """The document of `seed`; `deviations`, when given, replaces the
    seed's own choice (the rest of the document stays the seed's)."""
    document = Document(seed, deviations).build()
    return write_document(document), document.truth


if __name__ == "__main__":
    main()
