#!/usr/bin/env python3
"""Writes the seeds of crashdesk_zip_folder_fuzz: small report folders in the target's input form.

The target reads its input with libFuzzer's FuzzedDataProvider: numbers from the end of the input (one byte for a
range below 256, three for a file size), strings and file bytes from the front (a backslash doubles, a backslash
and any other byte end a string). Each step takes: the parent folder's index, the name, the kind (0, 1 folder,
2 file, 3 symbolic link, 4 hard link, 5 named pipe), then for a file its size and content kind (0 zeros, 1 a
repeated pattern, 2 noise from a 32-bit seed, 3 the input's own bytes), for a link its target kind (0 "..",
1 outside the folder, 2 missing, 3 the newest file).
"""
import os
import sys


class Seed:
    def __init__(self):
        self.front = bytearray()
        self.back = []  # in reading order
        self.folders = 1

    def number(self, top, value):
        count = 0
        while count < 8 and top >> (8 * count):
            count += 1
        self.back += list(value.to_bytes(count, "big")) if count else []

    def text(self, value):
        self.front += value.replace(b"\\", b"\\\\") + b"\\;"

    def step(self, parent, name, kind):
        self.number(self.folders - 1, parent)
        self.text(name)
        self.number(5, kind)
        if kind in (0, 1):
            self.folders += 1

    def folder(self, name, parent=0):
        self.step(parent, name, 0)

    def file(self, name, size, content, parent=0, pattern=b"", seed=1, raw=b""):
        self.step(parent, name, 2)
        self.number(70000, size)
        self.number(3, content)
        if content == 1:
            self.text(pattern)
        elif content == 2:
            self.number(0xFFFFFFFF, seed)
        elif content == 3:
            self.front += raw[:size].ljust(size, b"\0")

    def link(self, name, target, parent=0):
        self.step(parent, name, 3)
        self.number(3, target)

    def hard_link(self, name, parent=0):
        self.step(parent, name, 4)

    def pipe(self, name, parent=0):
        self.step(parent, name, 5)

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))


def seeds():
    tree = Seed()
    tree.folder(b"logs")
    tree.file(b"a.log", 5000, 1, parent=1, pattern=b"line of log\n")
    tree.file(b"system.txt", 40, 3, raw=b"system information\r\nversion 1.2.3\r\n")
    tree.link(b"up", 0, parent=1)
    tree.link(b"outside.txt", 1)
    yield "tree", tree.data()

    names = Seed()
    names.file(b"dump.gz", 20000, 2, seed=12345)
    names.file(b"sub\\a.txt", 3, 3, raw=b"abc")
    names.hard_link(b"again.gz")
    names.folder(b"empty")
    names.pipe(b"fifo")
    names.file(b"\xe6\x97\xa5\xe5\xbf\x97.log", 0, 0)
    yield "names", names.data()

    big = Seed()
    big.folder(b"a")
    big.folder(b"b", parent=1)
    big.file(b"zeros.bin", 70000, 0, parent=2)
    big.file(b"prog", 64, 1, parent=2, pattern=b"\x7fELF")
    big.link(b"newest", 3, parent=2)
    big.link(b"missing", 2)
    yield "deep", big.data()


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "crashdesk_zip_folder_fuzz")
    if len(sys.argv) > 1:
        folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
