#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace qel {

// A size and where it stands in the sample it was sorted from.
struct SizeAtPosition {
    double size = 0;
    std::size_t position = 0;
};

// The sizes in ascending order, each with its position in `sizes`. Equal sizes (a -0 and a +0
// among them) come in no particular order. `sizes` hold no NaN.
//
// Made for the thousands of particle sizes of an image, where std::sort's comparisons cannot
// be predicted: a bucket sort on the sizes' bit patterns, which order as the doubles do, and in
// which a bucket is a narrow band of the sizes' logarithms, where particle sizes spread out
// (a size distribution is near log-normal). Each bucket then holds a size or two, or many equal
// ones; the rare crowded bucket of different sizes is left to std::sort.
std::vector<SizeAtPosition> sortedSizes(std::span<const double> sizes);

} // namespace qel
