#!/usr/bin/env python3
"""Writes the seeds of tamsec_sm2_decrypt_fuzz: SM2 ciphertexts in their DER form, SEQUENCE of the point C1 (x, y
as INTEGERs), the hash C3 (OCTET STRING of 32 bytes) and the ciphertext C2 (OCTET STRING). C1 is the curve's base
point, so the point checks pass and the decryption reaches the key derivation and the hash comparison."""
import os

GX = 0x32C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7
GY = 0xBC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0


def der(tag, body):
    n = len(body)
    if n < 128:
        return bytes([tag, n]) + body
    size = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([tag, 0x80 | len(size)]) + size + body


def integer(v):
    b = v.to_bytes((v.bit_length() + 8) // 8, "big")
    return der(0x02, b)


def cipher(c2, c3=b"\x11" * 32):
    return der(0x30, integer(GX) + integer(GY) + der(0x04, c3) + der(0x04, c2))


out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tamsec_sm2_decrypt_fuzz")
os.makedirs(out, exist_ok=True)
for name, data in {"short": cipher(b"abc"), "block": cipher(bytes(range(64))), "empty": cipher(b"")}.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
