"""Ways to spell a string's bytes as a literal string (ISO 32000-1
§7.3.4.2) that all read back as the same bytes."""


def spell_literal(data, style="plain"):
    out = bytearray(b"(")
    for index, byte in enumerate(data):
        following = data[index + 1:index + 2]
        if byte in b"\\":
            out += b"\\\\"
        elif byte in b"()":
            # Balanced parentheses need no escape; an unbalanced one does.
            out += b"\\" + bytes([byte]) if style != "balanced" or not balanced(data) else bytes([byte])
        elif byte == 0x0d:
            out += b"\\r"
        elif byte == 0x0a:
            out += b"\\n"
        elif style == "short-octal" and (byte < 0x20 or byte > 0x7e) and not following[:1].isdigit():
            out += b"\\%o" % byte
        elif byte < 0x20 or byte > 0x7e or style == "octal":
            out += b"\\%03o" % byte
        else:
            out.append(byte)
        if style == "continuation" and index % 7 == 6:
            out += b"\\\n"  # a backslash before a line break: neither belongs to the string
    return bytes(out + b")")


def balanced(data):
    depth = 0
    for byte in data:
        depth += {0x28: 1, 0x29: -1}.get(byte, 0)
        if depth < 0:
            return False
    return depth == 0


def spell_hex(data, style="plain"):
    text = data.hex()
    if style == "spaced":
        text = " ".join(text[i:i + 2] for i in range(0, len(text), 2)).upper()
    if style == "odd" and text.endswith("0"):
        text = text[:-1]  # a missing final digit reads as 0
    return b"<" + text.encode() + b">"
