#!/usr/bin/env python3
"""Writes the small PDF fixtures of the document-loading tests (run once; the files are committed).

Hand-written PDF syntax with the standard Helvetica font, so no office suite is needed:
  text.pdf         two pages of ASCII text with blank lines around it
  nine.pdf / ten.pdf  a text layer of exactly 9 and 10 non-blank characters
  empty.pdf        a page with no text at all (as a scanned page looks to a text extractor)
  restricted.pdf   RC4-encrypted with an empty user password and an owner password that forbids
                   copying (opens without a password, like a copy-restricted file from Word)
  locked.pdf       encrypted with an unknown user password (needs a password to open)
  truncated.pdf    text.pdf cut in half
  garbage.pdf      not a PDF at all
"""
import hashlib
import os

PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def content_stream(pages_lines):
    streams = []
    for lines in pages_lines:
        ops = ["BT", "/F1 12 Tf", "72 720 Td", "14 TL"]
        for line in lines:
            escaped = line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
            ops.append(f"({escaped}) Tj T*")
        ops.append("ET")
        streams.append("\n".join(ops).encode())
    return streams


def build(pages_lines, encrypt=None):
    """encrypt: None, or (user_password, owner_password, permissions)."""
    streams = content_stream(pages_lines)
    n = len(streams)
    # 1 catalog, 2 pages, 3 font, then per page: page object, content object
    objs = {}
    kids = " ".join(f"{4 + 2 * i} 0 R" for i in range(n))
    objs[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objs[2] = f"<< /Type /Pages /Kids [{kids}] /Count {n} >>".encode()
    objs[3] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    file_id = hashlib.md5(repr(pages_lines).encode()).digest()
    key = None
    enc_obj = None
    if encrypt is not None:
        user, owner, perms = encrypt
        o_key = hashlib.md5((owner.encode() + PAD)[:32]).digest()[:5]
        o_value = rc4(o_key, (user.encode() + PAD)[:32])
        p_bytes = (perms & 0xFFFFFFFF).to_bytes(4, "little")
        key = hashlib.md5((user.encode() + PAD)[:32] + o_value + p_bytes + file_id).digest()[:5]
        u_value = rc4(key, PAD)
        enc_obj = 4 + 2 * n
        objs[enc_obj] = (
            f"<< /Filter /Standard /V 1 /R 2 /O <{o_value.hex()}> /U <{u_value.hex()}> "
            f"/P {perms} >>"
        ).encode()
    for i, data in enumerate(streams):
        page, content = 4 + 2 * i, 5 + 2 * i
        objs[page] = (
            f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
            f"/Resources << /Font << /F1 3 0 R >> >> /Contents {content} 0 R >>"
        ).encode()
        if key is not None:
            obj_key = hashlib.md5(key + content.to_bytes(3, "little") + b"\0\0").digest()[:10]
            data = rc4(obj_key, data)
        objs[content] = b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objs):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objs[num] + b"\nendobj\n"
    xref = len(out)
    size = max(objs) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        out += b"%010d 00000 n \n" % offsets[num]
    trailer = f"<< /Size {size} /Root 1 0 R /ID [<{file_id.hex()}> <{file_id.hex()}>]"
    if enc_obj:
        trailer += f" /Encrypt {enc_obj} 0 R"
    out += ("trailer\n" + trailer + " >>\n").encode()
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    text_pages = [["", "Contract between Alpha Ltd and Beta Ltd", "Contact: Zhang San 13812345678"],
                  ["Page two: amount 1,250,000.00", ""]]
    files = {
        "text.pdf": build(text_pages),
        "nine.pdf": build([["abc def ghi"]]),
        "ten.pdf": build([["abc def ghij"]]),
        "empty.pdf": build([[]]),
        # Printing allowed, copying (bit 5) not: -44 = 0xFFFFFFD4.
        "restricted.pdf": build(text_pages, encrypt=("", "owner", -44)),
        "locked.pdf": build(text_pages, encrypt=("secret", "owner", -4)),
        "garbage.pdf": b"This is not a PDF file at all.\n" * 4,
    }
    files["truncated.pdf"] = files["text.pdf"][: len(files["text.pdf"]) // 2]
    for name, data in files.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
