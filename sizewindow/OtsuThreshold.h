#pragma once

#include "imaging/core/image/ImageData.h"

#include <array>
#include <cstdint>
#include <optional>

namespace qel {

using GreyHistogram = std::array<std::uint64_t, 256>;

// The number of pixels of each grey level of an 8-bit grey image (BitsPerPixel 8, ColorType 0);
// nothing for any other kind of image.
std::optional<GreyHistogram> greyHistogramOf(const ImageData& image);

// Otsu's threshold of a histogram: the level t that splits it into the levels <= t and > t
// with the largest between-class variance w0 * w1 * (m0 - m1)^2 (weights and means of the two
// classes), the lowest such t when several give the same variance; so do
// scikit-image's threshold_otsu and the levels between two occupied ones. A histogram of one
// level gives that level; an empty one gives nothing.
std::optional<int> otsuThreshold(const GreyHistogram& histogram);

// The threshold box's value for Otsu's threshold t: our binarization makes grey >= threshold
// white, Otsu's split puts t itself on the dark side, so the box gets t + 1, at most 255.
int thresholdBoxValueOfOtsu(int otsu);

} // namespace qel
