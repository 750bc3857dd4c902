#!/usr/bin/env python3
"""Writes the seed corpus: a format byte (0: 24-bit, 1: 32-bit, 2: I420
surface) and a tiny packed DIB."""
import pathlib
import struct


def dib(width, height, bits, pixels, colours=b"", header=40):
    count = len(colours) // 4
    stride = (width * bits + 31) // 32 * 4
    rows = abs(height)
    head = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, 0,
                       stride * rows, 3780, 3780, count, count)
    head += bytes(header - 40)
    body = b"".join(row + bytes(stride - len(row)) for row in pixels)
    return head + colours + body


here = pathlib.Path(__file__).parent / "seeds"
here.mkdir(exist_ok=True)
rgb = [bytes(range(i * 9, i * 9 + 9)) for i in range(2)]
bgra = [bytes(range(i * 8, i * 8 + 8)) for i in range(2)]
palette = b"".join(bytes((i, 255 - i, i // 2, 0)) for i in range(4))
seeds = {
    "bgr24_bottom_up": b"\0" + dib(3, 2, 24, rgb),
    "bgra32_top_down": b"\1" + dib(2, -2, 32, bgra),
    "i420_from_24": b"\2" + dib(3, 2, 24, rgb),
    "v4_header_32": b"\1" + dib(2, 2, 32, bgra, header=108),
    "palette8": b"\0" + dib(4, 2, 8, [bytes((0, 1, 2, 3))] * 2, palette),
}
for name, data in seeds.items():
    (here / (name + ".seed")).write_bytes(data)
