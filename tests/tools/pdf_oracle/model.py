"""A small PDF object model and its serialisation, written from the file
format's rules (ISO 32000-1 §7.3) so that a generator can put any value in
any form, including the forms a reader must tolerate."""
import base64
import zlib

from spelling import spell_hex, spell_literal


class Name(str):
    """A name object; the text is without the leading slash."""


class Ref:
    def __init__(self, number, generation=0):
        self.number, self.generation = number, generation

    def __eq__(self, other):
        return isinstance(other, Ref) and (self.number, self.generation) == (other.number, other.generation)

    def __hash__(self):
        return hash((self.number, self.generation))


class String:
    """A string's bytes and how it is spelled: 'literal' (with the escape
    style given by `spelling`) or 'hex'. `raw`, when set, is written as is
    (a deliberately unusual spelling whose value the generator knows)."""

    def __init__(self, value, form="literal", raw=None, encrypt=True):
        self.value, self.form, self.raw, self.encrypt = value, form, raw, encrypt


class Stream:
    """A stream: its dictionary, its decoded data and the filters to apply
    (outermost first, as /Filter lists them). `length` overrides /Length:
    an int, a Ref to an object holding an int, or None for the true one."""

    def __init__(self, entries, data, filters=(), length=None, encrypt=True, crypt_filter=None):
        self.entries, self.data, self.filters = dict(entries), data, list(filters)
        self.length, self.encrypt, self.crypt_filter = length, encrypt, crypt_filter


def encode(data, filters):
    """Applies the filters innermost first, so that a reader decoding in
    /Filter order gets `data` back."""
    for name in reversed(filters):
        if name == "FlateDecode":
            data = zlib.compress(data)
        elif name == "ASCIIHexDecode":
            data = data.hex().encode() + b">"
        elif name == "ASCII85Decode":
            data = base64.a85encode(data) + b"~>"
        elif name == "RunLengthDecode":
            data = run_length(data)
        else:
            raise ValueError(name)
    return data


def deflated_bomb(size, prefix=b"", chunk=b" "):
    """`size` bytes of `chunk` repeated, as ASCIIHex then Flate then Flate
    (outermost first: FlateDecode FlateDecode ASCIIHexDecode), built
    without holding the decoded bytes."""
    inner = zlib.compressobj(9)
    block = (chunk * (1 << 20)).hex().encode()
    parts = [inner.compress(prefix.hex().encode())]
    parts += [inner.compress(block) for _ in range(size >> 20)]
    parts.append(inner.compress(b">") + inner.flush())
    return zlib.compress(b"".join(parts), 9)


def run_length(data):
    out = bytearray()
    for i in range(0, len(data), 128):
        chunk = data[i:i + 128]
        out.append(len(chunk) - 1)
        out += chunk
    out.append(128)
    return bytes(out)


NAME_DELIMITERS = set(b"()<>[]{}/%#") | set(b" \t\r\n\f\0")


def name_bytes(name):
    out = bytearray(b"/")
    for byte in name.encode("latin-1"):
        if byte in NAME_DELIMITERS or byte < 0x21 or byte > 0x7e:
            out += b"#%02X" % byte
        else:
            out.append(byte)
    return bytes(out)


class Writer:
    """Serialises values; `encrypt(number, generation, data, kind)` is the
    security handler's hook (kind 'string' or 'stream')."""

    def __init__(self, encrypt=None):
        self.encrypt = encrypt

    def value(self, value, number=0, generation=0):
        if value is None:
            return b"null"
        if value is True:
            return b"true"
        if value is False:
            return b"false"
        if isinstance(value, Name):
            return name_bytes(value)
        if isinstance(value, Ref):
            return b"%d %d R" % (value.number, value.generation)
        if isinstance(value, int):
            return b"%d" % value
        if isinstance(value, float):
            return (b"%.4f" % value).rstrip(b"0").rstrip(b".")
        if isinstance(value, str):
            return self.value(String(value.encode("latin-1")), number, generation)
        if isinstance(value, bytes):
            return self.value(String(value), number, generation)
        if isinstance(value, String):
            return self.string(value, number, generation)
        if isinstance(value, list):
            return b"[" + b" ".join(self.value(v, number, generation) for v in value) + b"]"
        if isinstance(value, dict):
            return b"<<" + b"".join(name_bytes(k) + b" " + self.value(v, number, generation)
                                    for k, v in value.items()) + b">>"
        raise TypeError(type(value))

    def string(self, string, number, generation):
        data = string.value
        if self.encrypt and string.encrypt:
            data = self.encrypt(number, generation, data, "string")
            if getattr(string, "damage", False):
                data = data[:-4]  # no longer a whole number of cipher blocks
        elif string.raw is not None:
            return string.raw
        style = getattr(string, "style", "plain")
        return spell_hex(data, style) if string.form == "hex" else spell_literal(data, style)

    def stream_parts(self, stream, number, generation):
        """The dictionary entries and the bytes between `stream` and `endstream`."""
        data = stream.encoded if getattr(stream, "encoded", None) is not None else encode(stream.data, stream.filters)
        entries = dict(stream.entries)
        filters = list(stream.filters)
        if stream.crypt_filter is not None:
            filters = [Name("Crypt")] + filters
            params = [None] * len(filters)
            params[0] = {Name("Type"): Name("CryptFilterDecodeParms"), Name("Name"): Name(stream.crypt_filter)}
            entries[Name("DecodeParms")] = params if len(params) > 1 else params[0]
        if filters:
            entries[Name("Filter")] = [Name(f) for f in filters] if len(filters) > 1 else Name(filters[0])
        if self.encrypt and stream.encrypt:
            data = self.encrypt(number, generation, data, ("stream", stream.crypt_filter))
        return entries, data

    def indirect(self, number, generation, value):
        """`N G obj ... endobj` for a value or a stream."""
        head = b"%d %d obj\n" % (number, generation)
        if isinstance(value, Stream):
            entries, data = self.stream_parts(value, number, generation)
            length = value.length if value.length is not None else len(data)
            entries[Name("Length")] = length
            return (head + self.value(entries, number, generation) + b"\nstream\n" + data +
                    b"\nendstream\nendobj\n")
        return head + self.value(value, number, generation) + b"\nendobj\n"
