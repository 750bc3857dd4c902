#!/usr/bin/env python3
"""Writes the seed corpus: tiny bitmap resources (a 40-byte header and
rows; the 8-bit one with its colour table, which the loader refuses)."""
import pathlib
import struct


def bitmap(width, height, bits, pixels, colours=b""):
    count = len(colours) // 4
    stride = (width * bits + 31) // 32 * 4
    head = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0,
                       stride * abs(height), 3780, 3780, count, count)
    body = b"".join(row + bytes(stride - len(row)) for row in pixels)
    return head + colours + body


here = pathlib.Path(__file__).parent / "seeds"
here.mkdir(exist_ok=True)
palette = b"".join(bytes((i, 255 - i, i // 2, 0)) for i in range(4))
seeds = {
    "bgr24_bottom_up": bitmap(3, 2, 24, [bytes(range(i * 9, i * 9 + 9))
                                         for i in range(2)]),
    "bgra32_top_down": bitmap(2, -2, 32, [bytes(range(i * 8, i * 8 + 8))
                                          for i in range(2)]),
    "palette8": bitmap(4, 2, 8, [bytes((0, 1, 2, 3))] * 2, palette),
}
for name, data in seeds.items():
    (here / (name + ".seed")).write_bytes(data)
