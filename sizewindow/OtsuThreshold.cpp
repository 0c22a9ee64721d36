/*
 * Counts the grey levels of an image and finds the level that best separates dark from bright. The
 * functions form a chain: histogram, Otsu level, threshold box value. Either of the first two can
 * give nothing, so the caller has to check each result before the next step.
 */
#include "sizewindow/OtsuThreshold.h"

#include <algorithm>

namespace qel {

std::optional<GreyHistogram> greyHistogramOf(const ImageData& image)
{
    if (image.bitsPerPixel() != 8 || image.colorType() != 0)
        return std::nullopt;
    GreyHistogram histogram {};
    for (std::int32_t y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = image.row(y);
        for (std::int32_t x = 0; x < image.width(); ++x)
            ++histogram[row[x]];
    }
    return histogram;
}

std::optional<int> otsuThreshold(const GreyHistogram& histogram)
{
    double total = 0;
    double totalSum = 0;
    int lowest = -1;
    int highest = -1;
    for (int level = 0; level < 256; ++level) {
        const auto count = double(histogram[std::size_t(level)]);
        total += count;
        totalSum += count * level;
        if (count > 0) {
            if (lowest < 0)
                lowest = level;
            highest = level;
        }
    }
    if (lowest < 0)
        return std::nullopt;
    if (lowest == highest)
        return lowest;

    // Only splits with pixels on both sides count, t from the lowest occupied level up to the
    // one below the highest.
    double weight0 = 0;
    double sum0 = 0;
    double bestVariance = -1;
    int best = lowest;
    for (int t = 0; t < highest; ++t) {
        const auto count = double(histogram[std::size_t(t)]);
        weight0 += count;
        sum0 += count * t;
        if (t < lowest)
            continue;
        // Neither weight can be zero here: t has reached the lowest occupied level and stays below
        // the highest, so both divisions are defined.
        const double weight1 = total - weight0;
        const double mean0 = sum0 / weight0;
        const double mean1 = (totalSum - sum0) / weight1;
        const double variance = weight0 * weight1 * (mean0 - mean1) * (mean0 - mean1);
        // The strict comparison keeps the lowest t on a tie: with pixels only at 10 and 200, each
        // t from 10 to 199 scores the same and 10 stays.
        if (variance > bestVariance) {
            bestVariance = variance;
            best = t;
        }
    }
    return best;
}

int thresholdBoxValueOfOtsu(int otsu)
{
    return std::min(otsu + 1, 255);
}

} // namespace qel
