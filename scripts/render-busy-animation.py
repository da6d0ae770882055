#!/usr/bin/env python3
"""Renders the busy animation of the Add Services dialog into res/animations/busy.avi.

A ring of twelve dots whose brightest dot goes round once per second: twelve uncompressed 8-bit frames,
the only kind (with RLE8) that the animation control plays without a codec. The first pixel's colour is
the control's transparent colour. The output is committed; run this after changing the picture:
    scripts/render-busy-animation.py [output file]
"""
import math
import os
import struct
import sys

SIZE = 48
FRAMES = 12
DOTS = 12
RING_RADIUS = 16.0
DOT_RADIUS = 3.0
FRAME_MICROSECONDS = 1000000 // FRAMES
# The tail of the spinner fades from the lead dot's colour to the palest one.
LEAD = (0x2f, 0x6f, 0xc0)
PALE = (0xd6, 0xe2, 0xf2)
BACKGROUND = (0xff, 0x00, 0xff)


def palette():
    colours = [BACKGROUND]
    for shade in range(DOTS):
        t = shade / (DOTS - 1)
        colours.append(tuple(round(l + (p - l) * t) for l, p in zip(LEAD, PALE)))
    colours += [(0, 0, 0)] * (256 - len(colours))
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)


def frame(number):
    """Bottom-up rows of palette indices; index 1 is the lead dot, DOTS the palest."""
    pixels = bytearray(SIZE * SIZE)
    centre = (SIZE - 1) / 2
    for dot in range(DOTS):
        angle = 2 * math.pi * dot / DOTS - math.pi / 2
        dx, dy = centre + RING_RADIUS * math.cos(angle), centre + RING_RADIUS * math.sin(angle)
        age = (number - dot) % DOTS
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - dx) ** 2 + (y - dy) ** 2 <= DOT_RADIUS ** 2:
                    pixels[(SIZE - 1 - y) * SIZE + x] = 1 + age
    return bytes(pixels)


def chunk(fourcc, data):
    padding = b"\0" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + padding


def riff_list(kind, fourcc, content):
    return kind + struct.pack("<I", len(content) + 4) + fourcc + content


def avi():
    frames = [frame(n) for n in range(FRAMES)]
    frame_bytes = len(frames[0])
    main_header = struct.pack("<14I", FRAME_MICROSECONDS, frame_bytes * FRAMES, 0, 0x10, FRAMES, 0, 1,
                              frame_bytes, SIZE, SIZE, 0, 0, 0, 0)
    stream_header = b"vidsDIB " + struct.pack("<IHHIIIIIIII4h", 0, 0, 0, 0, 1, FRAMES, 0, FRAMES,
                                              frame_bytes, 0xFFFFFFFF, 0, 0, 0, SIZE, SIZE)
    bitmap_info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 8, 0, frame_bytes, 0, 0, 256, 0) + palette()
    header_list = riff_list(b"LIST", b"hdrl", chunk(b"avih", main_header) + riff_list(
        b"LIST", b"strl", chunk(b"strh", stream_header) + chunk(b"strf", bitmap_info)))
    movie = b""
    index = b""
    for data in frames:
        # Offsets count from the 'movi' identifier.
        index += b"00db" + struct.pack("<III", 0x10, 4 + len(movie), len(data))
        movie += chunk(b"00db", data)
    content = header_list + riff_list(b"LIST", b"movi", movie) + chunk(b"idx1", index)
    return riff_list(b"RIFF", b"AVI ", content)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "res", "animations", "busy.avi")
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "wb") as out:
        out.write(avi())
    print(output)


if __name__ == "__main__":
    main()
