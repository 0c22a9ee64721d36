"""Grey PNG and TIFF files written byte by byte (no imaging library), for the tests of the
readers: 8- or 16-bit, one channel."""

import struct
import zlib

import numpy as np


def png_bytes(levels):
    """A grey PNG of a 2-D uint8 or uint16 array (16-bit samples big-endian, as PNG has them)."""
    height, width = levels.shape
    depth = 16 if levels.dtype == np.uint16 else 8
    rows = levels.astype(">u2" if depth == 16 else "u1").tobytes()
    stride = width * depth // 8
    raw = b"".join(b"\0" + rows[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, depth, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def tiff_bytes(levels, min_is_white=False):
    """A little-endian, uncompressed, one-strip grey TIFF of a 2-D uint8 or uint16 array."""
    height, width = levels.shape
    depth = 16 if levels.dtype == np.uint16 else 8
    pixels = levels.astype("<u2" if depth == 16 else "u1").tobytes()
    entries = [(256, 4, width), (257, 4, height), (258, 3, depth), (259, 3, 1),
               (262, 3, 0 if min_is_white else 1), (273, 4, 0), (277, 3, 1), (278, 4, height),
               (279, 4, len(pixels))]
    directory_size = 2 + 12 * len(entries) + 4
    pixel_offset = 8 + directory_size
    directory = struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        value = pixel_offset if tag == 273 else value
        if kind == 3:
            directory += struct.pack("<HHIHH", tag, kind, 1, value, 0)
        else:
            directory += struct.pack("<HHII", tag, kind, 1, value)
    directory += struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", 8) + directory + pixels


def particles(dtype, background, particle, width=96, height=64):
    """Dark squares of several sizes on a light background."""
    levels = np.full((height, width), background, dtype=dtype)
    for i, side in enumerate((3, 4, 6, 8, 10)):
        levels[4 + i * 2:4 + i * 2 + side, 4 + i * 18:4 + i * 18 + side] = particle
    return levels
