#pragma once

#include <QImage>

#include <functional>
#include <optional>
#include <string>

namespace qel::cli {

// A Format_Indexed8 image as a PNG file's bytes, in the fewest bits per pixel that hold its
// colour table (1 for two colours, 2 for four, 4 for sixteen, else 8), unfiltered and
// compressed with zlib's run-length strategy at its fastest level: an overlay is long runs of
// flat colour, which that packs about as well as the default level at a fraction of the time,
// and fewer bits per pixel give zlib fewer bytes to read. Any other format is written by Qt at
// its fastest level. Nothing when memory runs out or the image is null; every pixel index
// must lie inside the colour table.
std::optional<std::string> pngOf(const QImage& image);

// The same for an indexed image given row by row, so that it need not be held whole:
// indicesOfRow(y, indices) writes row y's `width` colour indices into `colours` (1 to 256 of
// them). It is called once per row, from several threads at once for distinct rows (each
// thread's rows in ascending order), and must not throw. Nothing when memory runs out, no
// thread can be started, or the size or the colours are out of range.
std::optional<std::string> palettePngOfRows(int width, int height, const QList<QRgb>& colours,
    const std::function<void(int, uchar*)>& indicesOfRow);

} // namespace qel::cli
