#!/usr/bin/python3
"""Mapping-file golden files from an independent implementation (Debian's python3-argon2 and
python3-cryptography), so the C++ key derivation and cipher wiring is checked against another
program. Run with Debian's python:

    /usr/bin/python3 scripts/qmap_golden.py gen tests/data/crypto
    /usr/bin/python3 scripts/qmap_golden.py check FILE PASSWORD   # decrypt a file we wrote
"""
import base64
import json
import os
import sys

from argon2.low_level import Type, hash_secret_raw
from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def derive(password: bytes, salt: bytes) -> bytes:
    return hash_secret_raw(password, salt, time_cost=2, memory_cost=19456, parallelism=1,
                           hash_len=32, type=Type.ID, version=19)


def encrypt(entries, password: str, salt: bytes, nonce: bytes) -> str:
    plaintext = json.dumps(entries, ensure_ascii=False, separators=(",", ":")).encode()
    sealed = AESGCM(derive(password.encode(), salt)).encrypt(nonce, plaintext, None)
    envelope = {
        "version": 1,
        "kdf": "argon2id",
        "cipher": "aes-256-gcm",
        "salt": base64.b64encode(salt).decode(),
        "nonce": base64.b64encode(nonce).decode(),
        "ciphertext": base64.b64encode(sealed).decode(),
    }
    return json.dumps(envelope, ensure_ascii=False, indent=2)


def decrypt(text: str, password: str):
    env = json.loads(text)
    key = derive(password.encode(), base64.b64decode(env["salt"]))
    plain = AESGCM(key).decrypt(base64.b64decode(env["nonce"]), base64.b64decode(env["ciphertext"]), None)
    return json.loads(plain)


MIXED = [
    {"token": "〔人01〕", "orig": "张三", "category": "person", "source": "dict"},
    {"token": "〔企01〕", "orig": "栖砚\"科技\"\n有限公司", "category": "org", "source": "model",
     "confidence": 0.85},
    {"token": "〔词01〕", "orig": "𠀀𝄞 emoji 😀", "category": "term", "source": "regex"},
]


def main():
    if sys.argv[1] == "gen":
        out = sys.argv[2]
        files = {
            "empty.qmap": ([], "口令 测试", os.urandom(16)),
            "mixed.qmap": (MIXED, "  ", os.urandom(16)),
            "salt8.qmap": (MIXED[:1], "p@ss", os.urandom(8)),
        }
        for name, (entries, password, salt) in files.items():
            with open(os.path.join(out, name), "w", encoding="utf-8") as f:
                f.write(encrypt(entries, password, salt, os.urandom(12)))
    elif sys.argv[1] == "check":
        with open(sys.argv[2], encoding="utf-8") as f:
            print(json.dumps(decrypt(f.read(), sys.argv[3]), ensure_ascii=False))


if __name__ == "__main__":
    main()
