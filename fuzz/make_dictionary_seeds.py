#!/usr/bin/env python3
"""Makes the dictionary seeds of the fuzz corpus and the test fixtures.

Runs the built moriven over small word files, then re-packs the groups of
one result into 1024-byte blocks, so that both block sizes are covered.
Usage: fuzz/make_dictionary_seeds.py BUILD_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus", "fuzz_dictionary")
FIXTURES = os.path.join(ROOT, "tests", "data", "kovdump")


def sj(text):
    return text.encode("cp932")


def register(moriven, lines):
    with tempfile.TemporaryDirectory() as tmp:
        words = os.path.join(tmp, "words.txt")
        with open(words, "wb") as f:
            f.write(b"".join(sj(line) + b"\r\n" for line in lines))
        subprocess.run([moriven, words], env={"TMP": tmp + "/", "PATH": "/usr/bin:/bin"},
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        with open(os.path.join(tmp, "KOV$$$.DIC"), "rb") as f:
            return f.read()


def groups_in_chain_order(data):
    """(reading, records) of every group of a 2048-byte dictionary."""
    size = 2048
    base = struct.unpack_from("<H", data, 18)[0] // size
    out, r = [], 0
    while True:
        block = data[(base + r) * size:(base + r + 1) * size]
        link, used = struct.unpack_from("<HH", block, 0)
        pos, last = 4, b""
        while pos < used:
            b0, b1 = block[pos], block[pos + 1]
            if b1 & 0x80:
                length, tail, head = b0 & 31, (b1 & 3) * 8 + (b0 >> 5), 2
            else:
                b2 = block[pos + 2]
                length, tail, head = b0 + 256 * (b1 & 3) + 1024 * (b2 >> 5), b2 & 31, 3
            prefix = (b1 >> 2) & 31
            reading = last[:prefix] + block[pos + head:pos + head + tail]
            out.append((reading, block[pos + head + tail:pos + length]))
            last, pos = reading, pos + length
        if link == 0xFFFF:
            return out
        r = link


def encode_group(reading, previous, records):
    prefix = 0
    while (prefix < min(len(reading), len(previous), 31)
           and reading[prefix] == previous[prefix]):
        prefix += 1
    tail = reading[prefix:]
    length = 2 + len(tail) + len(records)
    if length <= 31:
        head = bytes([length + 32 * (len(tail) % 8), 0x80 + 4 * prefix + len(tail) // 8])
    else:
        length += 1
        head = bytes([length % 256, 4 * prefix + (length // 256) % 4,
                      len(tail) + 32 * (length // 1024)])
    return head + tail + records


def repack(header_source, groups, size):
    """A dictionary of size-byte blocks holding groups, chained in order."""
    blocks, current, previous = [], b"", b""
    for reading, records in groups:
        group = encode_group(reading, previous, records)
        if 4 + len(current) + len(group) > size - 1:
            blocks.append(current)
            group = encode_group(reading, b"", records)
            current = b""
        current += group
        previous = reading
    blocks.append(current)
    header = bytearray(header_source[:size])
    struct.pack_into("<HH", header, 18, size, len(blocks))
    header[23] = 1 if size == 2048 else 0
    out = bytes(header)
    for i, body in enumerate(blocks):
        link = i + 1 if i + 1 < len(blocks) else 0xFFFF
        block = struct.pack("<HH", link, 4 + len(body)) + body
        out += block + bytes(size - len(block))
    return out


def main():
    moriven = os.path.join(sys.argv[1], "moriven")
    with open(os.path.join(ROOT, "examples", "words.txt"), encoding="cp932") as f:
        example = [line.rstrip("\r\n") for line in f]
    kana = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも"
    many = [f"{a}{b}いく\t\"{a}{b}行く\":いく" for a in kana[:8] for b in kana[:6]]
    many += [f"{a}/する\t\"{a}\"/\"する\":連語.する" for a in kana[:10]]
    small = register(moriven, example)
    large = register(moriven, many)
    small_1024 = repack(small, groups_in_chain_order(small), 1024)
    large_1024 = repack(large, groups_in_chain_order(large), 1024)
    seeds = {"example_2048.dic": small, "splits_2048.dic": large,
             "example_1024.dic": small_1024, "splits_1024.dic": large_1024,
             "empty_2048.dic": register(moriven, [])}
    for name, data in seeds.items():
        with open(os.path.join(CORPUS, name), "wb") as f:
            f.write(data)
    for name in ("example_2048.dic", "example_1024.dic"):
        with open(os.path.join(FIXTURES, name), "wb") as f:
            f.write(seeds[name])


if __name__ == "__main__":
    main()
