"""The standard security handler, revisions 2 to 6, built from the format's
algorithms (ISO 32000-1 §7.6.3, ISO 32000-2 §7.6.4) with
python3-cryptography for the ciphers."""
import hashlib
import struct

from cryptography.hazmat.backends import default_backend
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

from model import Name, String

PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def rc4(key, data):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) & 0xff
        state[i], state[j] = state[j], state[i]
    out = bytearray()
    i = j = 0
    for byte in data:
        i = (i + 1) & 0xff
        j = (j + state[i]) & 0xff
        state[i], state[j] = state[j], state[i]
        out.append(byte ^ state[(state[i] + state[j]) & 0xff])
    return bytes(out)


def aes_cbc(key, iv, data, encrypt=True):
    cipher = Cipher(algorithms.AES(key), modes.CBC(iv), backend=default_backend())
    worker = cipher.encryptor() if encrypt else cipher.decryptor()
    return worker.update(data) + worker.finalize()


def aes_ecb(key, data):
    worker = Cipher(algorithms.AES(key), modes.ECB(), backend=default_backend()).encryptor()
    return worker.update(data) + worker.finalize()


def pkcs7(data):
    count = 16 - len(data) % 16
    return data + bytes([count]) * count


def padded(password):
    return (password + PAD)[:32]


def hash_r6(password, salt, user_key=b""):
    """Algorithm 2.B of ISO 32000-2."""
    k = hashlib.sha256(password + salt + user_key).digest()
    round_number = 0
    while True:
        k1 = (password + k + user_key) * 64
        e = aes_cbc(k[:16], k[16:32], k1)
        k = (hashlib.sha256, hashlib.sha384, hashlib.sha512)[sum(e[:16]) % 3](e).digest()
        round_number += 1
        if round_number >= 64 and e[-1] <= round_number - 32:
            return k[:32]


class Handler:
    """One encryption: `kind` is 'R2', 'R3-40', 'R3', 'R4-RC4', 'R4-AES', 'R5'
    or 'R6'. For revision 4, `string_filter` and `stream_filter` name the
    crypt filter methods ('V2', 'AESV2' or 'Identity'); for R5/R6 AESV3 or
    Identity. `rng` is a random.Random so that every file is reproducible."""

    def __init__(self, kind, user, owner, file_id, rng, string_filter=None, stream_filter=None,
                 encrypt_metadata=True, permissions=-3904):
        self.kind, self.user, self.owner, self.file_id = kind, user, owner, file_id
        self.rng = rng
        self.permissions = permissions
        self.encrypt_metadata = encrypt_metadata
        default = {"R4-RC4": "V2", "R4-AES": "AESV2", "R5": "AESV3", "R6": "AESV3"}.get(kind)
        self.string_filter = string_filter or default
        self.stream_filter = stream_filter or default
        self.revision = int(kind[1])
        self.key_length = {"R2": 5, "R3-40": 5}.get(kind, 32 if self.revision >= 5 else 16)
        self.dictionary = self.build()

    def random(self, count):
        return bytes(self.rng.getrandbits(8) for _ in range(count))

    # Revisions 2-4
    def owner_entry(self):
        digest = hashlib.md5(padded(self.owner or self.user)).digest()
        if self.revision >= 3:
            for _ in range(50):
                digest = hashlib.md5(digest[:self.key_length]).digest()
        key = digest[:self.key_length]
        value = rc4(key, padded(self.user))
        if self.revision >= 3:
            for i in range(1, 20):
                value = rc4(bytes(b ^ i for b in key), value)
        return value

    def file_key_md5(self, owner_entry):
        material = padded(self.user) + owner_entry + struct.pack("<i", self.permissions) + self.file_id
        if self.revision >= 4 and not self.encrypt_metadata:
            material += b"\xff\xff\xff\xff"
        digest = hashlib.md5(material).digest()
        if self.revision >= 3:
            for _ in range(50):
                digest = hashlib.md5(digest[:self.key_length]).digest()
        return digest[:self.key_length]

    def user_entry(self):
        if self.revision == 2:
            return rc4(self.key, PAD)
        value = rc4(self.key, hashlib.md5(PAD + self.file_id).digest())
        for i in range(1, 20):
            value = rc4(bytes(b ^ i for b in self.key), value)
        return value + self.random(16)

    def build(self):
        if self.revision >= 5:
            return self.build_aes256()
        o = self.owner_entry()
        self.key = self.file_key_md5(o)
        u = self.user_entry()
        entries = {Name("Filter"): Name("Standard"), Name("O"): String(o, "hex", encrypt=False),
                   Name("U"): String(u, "hex", encrypt=False), Name("P"): self.permissions}
        if self.kind == "R2":
            entries.update({Name("V"): 1, Name("R"): 2})
        elif self.kind == "R3-40":
            entries.update({Name("V"): 1, Name("R"): 3})
        elif self.kind == "R3":
            entries.update({Name("V"): 2, Name("R"): 3, Name("Length"): 128})
        else:
            entries.update({Name("V"): 4, Name("R"): 4, Name("Length"): 128})
            self.add_crypt_filters(entries)
        return entries

    def add_crypt_filters(self, entries):
        # Readers know the usual name best: the stream filter is StdCF.
        self.filter_names = {"Identity": "Identity"}
        for method, name in ((self.stream_filter, "StdCF"), (self.string_filter, "StdStrCF")):
            if method not in self.filter_names:
                self.filter_names[method] = "StdCF" if "StdCF" not in self.filter_names.values() else name
        filters = {}
        for method, name in self.filter_names.items():
            if method == "Identity":
                continue
            filters[Name(name)] = {Name("Type"): Name("CryptFilter"), Name("CFM"): Name(method),
                                            Name("AuthEvent"): Name("DocOpen"),
                                            Name("Length"): 32 if method == "AESV3" else 16}
        entries[Name("CF")] = filters
        entries[Name("StrF")] = Name(self.filter_names[self.string_filter])
        entries[Name("StmF")] = Name(self.filter_names[self.stream_filter])
        if not self.encrypt_metadata:
            entries[Name("EncryptMetadata")] = False

    def build_aes256(self):
        self.key = self.random(32)
        password_user = self.user[:127]
        password_owner = (self.owner or self.user)[:127]
        digest = hash_r6 if self.revision == 6 else (lambda p, s, u=b"": hashlib.sha256(p + s + u).digest())
        uvs, uks, ovs, oks = (self.random(8) for _ in range(4))
        u = digest(password_user, uvs) + uvs + uks
        ue = aes_cbc(digest(password_user, uks), bytes(16), self.key)
        o = digest(password_owner, ovs, u) + ovs + oks
        oe = aes_cbc(digest(password_owner, oks, u), bytes(16), self.key)
        perms = struct.pack("<i", self.permissions) + b"\xff\xff\xff\xff" + \
            (b"T" if self.encrypt_metadata else b"F") + b"adb" + self.random(4)
        entries = {Name("Filter"): Name("Standard"), Name("V"): 5, Name("R"): self.revision,
                   Name("Length"): 256, Name("P"): self.permissions,
                   Name("O"): String(o, "hex", encrypt=False), Name("U"): String(u, "hex", encrypt=False),
                   Name("OE"): String(oe, "hex", encrypt=False), Name("UE"): String(ue, "hex", encrypt=False),
                   Name("Perms"): String(aes_ecb(self.key, perms), "hex", encrypt=False)}
        self.add_crypt_filters(entries)
        return entries

    # Encryption of one value
    def method_for(self, kind):
        if self.revision < 4:
            return "V2"
        if kind == "string":
            return self.string_filter
        if isinstance(kind, tuple) and kind[1] is not None:
            return "Identity" if kind[1] == "Identity" else self.stream_filter
        return self.stream_filter

    def object_key(self, number, generation, aes):
        if self.revision >= 5:
            return self.key
        material = self.key + struct.pack("<i", number)[:3] + struct.pack("<i", generation)[:2]
        if aes:
            material += b"sAlT"
        return hashlib.md5(material).digest()[:min(self.key_length + 5, 16)]

    def encrypt(self, number, generation, data, kind):
        method = self.method_for(kind)
        if method == "Identity":
            return data
        if method == "V2":
            return rc4(self.object_key(number, generation, False), data)
        iv = self.random(16)
        return iv + aes_cbc(self.object_key(number, generation, True), iv, pkcs7(data))
