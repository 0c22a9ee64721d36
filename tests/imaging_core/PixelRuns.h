#pragma once

// Runs of object pixels found one pixel at a time: the slow, plain count that the labeller's
// word-at-a-time runs are checked against, and fixtures painted from such runs.

#include "imaging/core/QelRect.h"
#include "imaging/core/image/ImageData.h"

#include <ostream>
#include <span>
#include <vector>

namespace qel::test {

// Row y, columns first..last inclusive.
struct PixelRun {
    int y;
    int first;
    int last;
    bool operator==(const PixelRun&) const = default;
    friend void PrintTo(const PixelRun& r, std::ostream* os)
    {
        *os << "y " << r.y << " [" << r.first << ", " << r.last << "]";
    }
};

// The runs of row y inside the window, left to right.
inline std::vector<PixelRun> runsOfRowPixelByPixel(
    const ImageData& image, const PixelWindow& window, bool objectIsWhite, int y)
{
    std::vector<PixelRun> runs;
    for (int x = window.left; x <= window.right; ++x) {
        if (image.bit(x, y) != objectIsWhite)
            continue;
        if (!runs.empty() && runs.back().last == x - 1)
            runs.back().last = x;
        else
            runs.push_back({y, x, x});
    }
    return runs;
}

// Sets the pixels of every run (on a two-level image).
inline void paintRuns(ImageData& image, std::span<const PixelRun> runs)
{
    for (const PixelRun& run : runs)
        for (int x = run.first; x <= run.last; ++x)
            image.setBit(x, run.y, true);
}

} // namespace qel::test
