#pragma once

#include "imaging/core/detection/TwoLevelRows.h"
#include "imaging/core/image/ImageData.h"

#include <cstddef>
#include <cstdint>

namespace qel {

// What the labeller needs to know of a band of window rows before it labels them, so that
// each of its tables is sized once, at exactly its size.
struct RunCensus {
    std::size_t runs = 0;
    // The runs that touch no run of the row above inside the band (diagonals included): each
    // one opens a provisional label, and no other run does. Every run of the band's first row
    // is one of them.
    std::size_t newLabels = 0;
    std::size_t widestRow = 0; // the most runs of one row
};

// Counts rows top .. top + rows - 1 (rows >= 1) of the image, a word at a time: the runs of a
// row are half its edges; the runs that touch the row above are counted with one addition
// over the row (see RunCensus.cpp). About one read of the rows.
RunCensus runCensusOf(
    const ImageData& image, std::int32_t top, std::int32_t rows, const WindowRowWords& words);

} // namespace qel
