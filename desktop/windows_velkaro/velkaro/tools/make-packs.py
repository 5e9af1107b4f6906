#!/usr/bin/env python3
"""Builds the language packs: make-packs.py <source folder> <output folder>.

Each <source>/<code>/<name>.txt (UTF-8 KEY=VALUE lines) becomes <out>/language/<code>/<name>.llp in
UTF-16LE with CRLF line ends, as the program reads them. Codes without texts of their own get the English
(1033) packs, so no supported language ships without texts.
"""
import os
import sys

CODES = ["1033", "1036", "1046", "2052", "2070", "3082", "1028", "1049"]


def main():
    src, out = sys.argv[1], sys.argv[2]
    for code in CODES:
        folder = os.path.join(src, code) if os.path.isdir(os.path.join(src, code)) else os.path.join(src, "1033")
        dest = os.path.join(out, "language", code)
        os.makedirs(dest, exist_ok=True)
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".txt"):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                lines = [l.rstrip("\n") for l in f if l.strip() and not l.startswith("#")]
            with open(os.path.join(dest, name[:-4] + ".llp"), "wb") as f:
                f.write("".join(l + "\r\n" for l in lines).encode("utf-16-le"))


if __name__ == "__main__":
    main()
