#!/usr/bin/env python3
"""Checks an encrypted output of Heslovna against its plain input without PoDoFo.

    verify_encryption.py OUTPUT PASSWORD INPUT

From the password and the written /Encrypt dictionary alone it recomputes
U, O (and UE, OE, Perms for revision 6: ISO 32000-2 algorithms 2.A/2.B, 8,
9, 10; for revision 4 algorithms 2, 3 and 5), checks /P and the other
entries, then decrypts every string and stream of the output with the key
it derived and compares them with the same objects of the input. Prints
what differs and exits 1; exits 0 when everything matches.

The parser reads the file structures Heslovna writes (a table, or a
cross-reference stream with object streams; one object per "N G obj"); it
is not a general PDF reader. Objects in an object stream are compared as
they stand: their strings are not encrypted one by one, the object stream
is encrypted as a whole.
"""
import hashlib
import re
import stringprep
import sys
import unicodedata
import zlib

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

PADDING = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
WHITESPACE = b"\x00\t\n\x0c\r "
DELIMITERS = b"()<>[]{}/%"


class Ref:
    def __init__(self, num, gen):
        self.num, self.gen = num, gen

    def __eq__(self, other):
        return isinstance(other, Ref) and (self.num, self.gen) == (other.num, other.gen)

    def __repr__(self):
        return f"{self.num} {self.gen} R"


class String(bytes):
    pass


class Name(str):
    pass


class Parser:
    def __init__(self, data, pos):
        self.data, self.pos = data, pos

    def skip(self):
        d = self.data
        while self.pos < len(d):
            if d[self.pos] in WHITESPACE:
                self.pos += 1
            elif d[self.pos:self.pos + 1] == b"%":
                while self.pos < len(d) and d[self.pos] not in b"\r\n":
                    self.pos += 1
            else:
                break

    def token(self):
        self.skip()
        d, start = self.data, self.pos
        if d[start:start + 2] in (b"<<", b">>"):
            self.pos += 2
            return d[start:start + 2].decode()
        if d[start:start + 1] in (b"[", b"]"):
            self.pos += 1
            return d[start:start + 1].decode()
        while self.pos < len(d) and d[self.pos] not in WHITESPACE and d[self.pos] not in DELIMITERS:
            self.pos += 1
        return d[start:self.pos].decode("latin-1")

    def literal(self):
        d = self.data
        self.pos += 1
        out, depth = bytearray(), 1
        escapes = {ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t", ord("b"): b"\b", ord("f"): b"\f"}
        while True:
            c = d[self.pos]
            self.pos += 1
            if c == ord("\\"):
                e = d[self.pos]
                self.pos += 1
                if e in escapes:
                    out += escapes[e]
                elif e in b"01234567":
                    digits = bytes([e])
                    while len(digits) < 3 and d[self.pos] in b"01234567":
                        digits += bytes([d[self.pos]])
                        self.pos += 1
                    out.append(int(digits, 8) & 0xFF)
                elif e in b"\r\n":
                    if e == ord("\r") and d[self.pos] == ord("\n"):
                        self.pos += 1
                else:
                    out.append(e)
            elif c == ord("("):
                depth += 1
                out.append(c)
            elif c == ord(")"):
                depth -= 1
                if depth == 0:
                    return String(out)
                out.append(c)
            else:
                out.append(c)

    def value(self):
        self.skip()
        d = self.data
        c = d[self.pos:self.pos + 1]
        if c == b"(":
            return self.literal()
        if c == b"<" and d[self.pos:self.pos + 2] != b"<<":
            end = d.index(b">", self.pos)
            hexdigits = re.sub(rb"\s", b"", d[self.pos + 1:end])
            self.pos = end + 1
            if len(hexdigits) % 2:
                hexdigits += b"0"
            return String(bytes.fromhex(hexdigits.decode()))
        if c == b"/":
            self.pos += 1
            return Name("/" + self.token())
        tok = self.token()
        if tok == "<<":
            result = {}
            while True:
                self.skip()
                if d[self.pos:self.pos + 2] == b">>":
                    self.pos += 2
                    return result
                key = self.value()
                result[key] = self.value()
        if tok == "[":
            result = []
            while True:
                self.skip()
                if d[self.pos:self.pos + 1] == b"]":
                    self.pos += 1
                    return result
                result.append(self.value())
        if re.fullmatch(r"[+-]?\d+", tok):
            save = self.pos
            second, third = self.token(), self.token()
            if re.fullmatch(r"\d+", second) and third == "R":
                return Ref(int(tok), int(second))
            self.pos = save
            return int(tok)
        if re.fullmatch(r"[+-]?[\d.]+", tok):
            return float(tok)
        return {"true": True, "false": False, "null": None}.get(tok, tok)


def read_objects(data):
    """Every "N G obj" of the file: number -> (generation, value, raw stream data)."""
    objects = {}
    for match in re.finditer(rb"(?<![0-9])(\d+)\s+(\d+)\s+obj\b", data):
        parser = Parser(data, match.end())
        value = parser.value()
        stream = None
        parser.skip()
        if data.startswith(b"stream", parser.pos):
            start = parser.pos + 6
            start += 2 if data[start:start + 2] == b"\r\n" else 1
            length = value.get("/Length") if isinstance(value, dict) else None
            if isinstance(length, Ref):
                length = objects[length.num][1]
            stream = data[start:start + length]
        objects[int(match.group(1))] = (int(match.group(2)), value, stream)
    return objects


def trailer_of(data):
    """The trailer after the table, or the cross-reference stream's dictionary."""
    end = re.search(rb"startxref\s+(\d+)\s+%%EOF\s*$", data)
    at = int(end.group(1)) if end else 0
    header = re.match(rb"(\d+)\s+(\d+)\s+obj\b", data[at:at + 40])
    if header:
        return Parser(data, at + header.end()).value()
    at = data.rindex(b"trailer")
    return Parser(data, at + 7).value()


def is_type(value, name):
    return isinstance(value, dict) and value.get("/Type") == name


def packed_objects(objects, key_of=None):
    """The objects inside the object streams among `objects`, each stream
    decrypted with key_of(number, generation) when given: number -> (0,
    value, None)."""
    packed = {}
    for num, (gen, value, stream) in objects.items():
        if not is_type(value, "/ObjStm") or stream is None:
            continue
        data = decrypt_bytes(key_of(num, gen), stream) if key_of else stream
        if value.get("/Filter") == "/FlateDecode":
            data = zlib.decompress(data)
        first = value["/First"]
        header = data[:first].split()
        for index in range(value["/N"]):
            number, offset = int(header[2 * index]), int(header[2 * index + 1])
            packed[number] = (0, Parser(data, first + offset).value(), None)
    return packed


def saslprep(text):
    mapped = "".join("" if stringprep.in_table_b1(ch) else " " if stringprep.in_table_c12(ch) else ch for ch in text)
    normal = unicodedata.normalize("NFKC", mapped)
    for ch in normal:
        if (stringprep.in_table_c12(ch) or stringprep.in_table_c21_c22(ch) or stringprep.in_table_c3(ch)
                or stringprep.in_table_c4(ch) or stringprep.in_table_c5(ch) or stringprep.in_table_c6(ch)
                or stringprep.in_table_c7(ch) or stringprep.in_table_c8(ch) or stringprep.in_table_c9(ch)):
            raise ValueError("SASLprep prohibits the password")
    return normal.encode("utf-8")[:127]


def aes_cbc(key, iv, data, decrypt):
    cipher = Cipher(algorithms.AES(key), modes.CBC(iv))
    worker = cipher.decryptor() if decrypt else cipher.encryptor()
    return worker.update(data) + worker.finalize()


def hash_r6(password, salt, user_key=b""):
    """Algorithm 2.B."""
    k = hashlib.sha256(password + salt + user_key).digest()
    round_number = 0
    while True:
        round_number += 1
        k1 = (password + k + user_key) * 64
        e = aes_cbc(k[:16], k[16:32], k1, decrypt=False)
        digest = (hashlib.sha256, hashlib.sha384, hashlib.sha512)[sum(e[:16]) % 3]
        k = digest(e).digest()
        if round_number >= 64 and e[-1] <= round_number - 32:
            return k[:32]


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out, i, j = bytearray(), 0, 0
    for byte in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def key_r6(enc, password, problems):
    pw = saslprep(password)
    u, o, ue, oe, perms = (bytes(enc[k]) for k in ("/U", "/O", "/UE", "/OE", "/Perms"))
    for name, value, size in (("/U", u, 48), ("/O", o, 48), ("/UE", ue, 32), ("/OE", oe, 32), ("/Perms", perms, 16)):
        if len(value) != size:
            problems.append(f"{name} has {len(value)} bytes, not {size}")
    if hash_r6(pw, u[32:40]) != u[:32]:
        problems.append("/U does not validate the user password (algorithm 8)")
    user_key = aes_cbc(hash_r6(pw, u[40:48]), bytes(16), ue, decrypt=True)
    if hash_r6(pw, o[32:40], u[:48]) != o[:32]:
        problems.append("/O does not validate the owner password (algorithm 9)")
    owner_key = aes_cbc(hash_r6(pw, o[40:48], u[:48]), bytes(16), oe, decrypt=True)
    if owner_key != user_key:
        problems.append("/OE and /UE wrap different file keys")
    plain_perms = aes_cbc(user_key, bytes(16), perms, decrypt=True)
    if plain_perms[9:12] != b"adb":
        problems.append("/Perms does not decrypt to 'adb' (algorithm 10)")
    if int.from_bytes(plain_perms[:4], "little", signed=True) != enc.get("/P"):
        problems.append("/Perms does not repeat /P")
    if plain_perms[8:9] != b"T":
        problems.append("/Perms says metadata is not encrypted")
    return user_key


def key_r4(enc, password, first_id, problems):
    pw = password.encode("ascii")
    padded = (pw + PADDING)[:32]
    o, u = bytes(enc["/O"]), bytes(enc["/U"])
    owner_key = hashlib.md5(padded).digest()  # algorithm 3 (owner = user)
    for _ in range(50):
        owner_key = hashlib.md5(owner_key).digest()
    expected_o = padded
    for i in range(20):
        expected_o = rc4(bytes(b ^ i for b in owner_key), expected_o)
    if expected_o != o:
        problems.append("/O differs from algorithm 3")
    p = enc["/P"].to_bytes(4, "little", signed=True)
    key = hashlib.md5(padded + o + p + first_id).digest()  # algorithm 2
    for _ in range(50):
        key = hashlib.md5(key).digest()
    expected_u = hashlib.md5(PADDING + first_id).digest()  # algorithm 5
    for i in range(20):
        expected_u = rc4(bytes(b ^ i for b in key), expected_u)
    if expected_u != u[:16]:
        problems.append("/U differs from algorithm 5")
    return key


def object_key(file_key, revision, num, gen):
    if revision == 6:
        return file_key
    salt = num.to_bytes(3, "little") + gen.to_bytes(2, "little") + b"sAlT"
    return hashlib.md5(file_key + salt).digest()[:16]


def decrypt_bytes(key, data):
    if len(data) < 32 or len(data) % 16:
        raise ValueError("ciphertext is not IV + whole AES blocks")
    plain = aes_cbc(key, data[:16], data[16:], decrypt=True)
    pad = plain[-1]
    if not 1 <= pad <= 16 or plain[-pad:] != bytes([pad]) * pad:
        raise ValueError("bad AES padding")
    return plain[:-pad]


def is_signature(value):
    """A signature dictionary, whose /Contents is never encrypted (7.6.2)."""
    return isinstance(value, dict) and isinstance(value.get("/Contents"), String) and (
        value.get("/Type") in ("/Sig", "/DocTimeStamp") or ("/Type" not in value and "/ByteRange" in value))


def decrypt_value(value, key):
    if isinstance(value, String):
        return String(decrypt_bytes(key, value)) if value else value
    if isinstance(value, dict):
        return {k: v if k == "/Contents" and is_signature(value) else decrypt_value(v, key) for k, v in value.items()}
    if isinstance(value, list):
        return [decrypt_value(v, key) for v in value]
    return value


ADOBE_AES256_EXTENSION = {"/ADBE": {"/BaseVersion": "/1.7", "/ExtensionLevel": 8}}


def comparable(value, plain):
    """The stream length may change; an AES-256 copy's catalog may declare
    Adobe's extension level 8 where the input had no /Extensions."""
    if not isinstance(value, dict):
        return value
    drop = {"/Length"}
    if (value.get("/Type") == "/Catalog" and value.get("/Extensions") == ADOBE_AES256_EXTENSION
            and isinstance(plain, dict) and "/Extensions" not in plain):
        drop.add("/Extensions")
    return {k: v for k, v in value.items() if k not in drop}


def verify(output_path, password, input_path):
    data = open(output_path, "rb").read()
    plain = read_objects(open(input_path, "rb").read())
    plain.update(packed_objects(plain))
    trailer = trailer_of(data)
    objects = read_objects(data)
    problems = []
    enc_ref = trailer.get("/Encrypt")
    if not isinstance(enc_ref, Ref):
        return ["no /Encrypt reference in the trailer"]
    enc = objects[enc_ref.num][1]
    revision = enc.get("/R")
    std = enc.get("/CF", {}).get("/StdCF", {})
    expected = {6: (5, 256, "/AESV3", -3392), 4: (4, 128, "/AESV2", -3904)}.get(revision)
    if not expected:
        return [f"revision {revision} is neither 4 nor 6"]
    v, length, cfm, p = expected
    for key, want in (("/Filter", "/Standard"), ("/V", v), ("/Length", length), ("/P", p),
                      ("/StmF", "/StdCF"), ("/StrF", "/StdCF")):
        if enc.get(key) != want:
            problems.append(f"{key} is {enc.get(key)!r}, expected {want!r}")
    if std.get("/CFM") != cfm or std.get("/Length") not in (length // 8, length):
        problems.append(f"/StdCF is {std!r}")
    if enc.get("/EncryptMetadata", True) is not True:
        problems.append("metadata left unencrypted")
    if revision == 6:
        file_key = key_r6(enc, password, problems)
    else:
        file_key = key_r4(enc, password, bytes(trailer["/ID"][0]), problems)
    if problems:
        return problems
    try:
        packed = packed_objects(objects, lambda num, gen: object_key(file_key, revision, num, gen))
    except (ValueError, zlib.error, IndexError, KeyError) as error:
        return [f"an object stream does not read: {error}"]
    for num in packed:
        if num in objects:
            problems.append(f"object {num} is both in an object stream and on its own")
    for num, (gen, value, stream) in list(objects.items()) + [(num, (0, None, None)) for num in packed]:
        # The table's stream is never encrypted; object streams are
        # compared object by object.
        if num == enc_ref.num or is_type(value, "/XRef") or is_type(value, "/ObjStm"):
            continue
        key = object_key(file_key, revision, num, gen)
        try:
            if num in packed:
                clear, clear_stream = packed[num][1], None
            else:
                clear = decrypt_value(value, key)
                clear_stream = decrypt_bytes(key, stream) if stream is not None else None
        except ValueError as error:
            problems.append(f"object {num}: {error}")
            continue
        if num not in plain:
            problems.append(f"object {num} is not in the input")
            continue
        _, plain_value, plain_stream = plain[num]
        if comparable(clear, plain_value) != comparable(plain_value, plain_value):
            problems.append(f"object {num}: {clear!r} != {plain_value!r}")
        if clear_stream != plain_stream:
            problems.append(f"object {num}: stream data differs")
    return problems


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    problems = verify(sys.argv[1], sys.argv[2], sys.argv[3])
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
