#pragma once

#include <QImage>

#include <functional>
#include <optional>
#include <string>

namespace qel::cli {

// A Format_Indexed8 image as a PNG file's bytes, in the fewest bits per pixel that hold its
// colour table (1 for two colours, 2 for four, 4 for sixteen, else 8), each row filtered by
// the row above ("Up") and compressed with zlib's run-length strategy at its fastest level: an
// overlay is long runs of flat colour and shapes that go on from row to row, which that packs
// better than the default level at a fraction of the time, and fewer bits per pixel give zlib
// fewer bytes to read. Any other format is written by Qt at
// its fastest level. Nothing when memory runs out or the image is null; every pixel index
// must lie inside the colour table.
std::optional<std::string> pngOf(const QImage& image);

// The bits per pixel of the PNG for a colour table of `colours` entries: 1 for two colours,
// 2 for four, 4 for sixteen, else 8.
int paletteBitsPerPixel(qsizetype colours);

// One row of `width` 8-bit colour indices packed at `bits` (1, 2, 4 or 8) per pixel as a PNG
// row holds them: the leftmost pixel in the highest bits of the first byte, the bits after
// the last pixel zero. Every index must be below 2^bits.
void packIndices(const uchar* indices, int width, int bits, uchar* packed);

// The same PNG for an indexed image given row by row, so that it need not be held whole:
// packedRow(y, bytes) writes row y's pixels, indices into `colours` (1 to 256 of them), packed
// at paletteBitsPerPixel(colours.size()) bits as packIndices packs them: all
// (width * bits + 7) / 8 bytes. It is called from several threads at once, each thread's rows
// in ascending order, once per row and once more for the row above each band of rows, so it
// must give a row the same bytes every time; it must not throw. Nothing when
// memory runs out, no thread can be started, or the size or the colours are out of range.
std::optional<std::string> palettePngOfRows(int width, int height, const QList<QRgb>& colours,
    const std::function<void(int, uchar*)>& packedRow);

} // namespace qel::cli
