#include "imaging/core/detection/ThresholdBinarizer.h"

#include "imaging/core/detection/BinarizeRow.h"

#include <algorithm>

namespace qel {

namespace {

void binarizeInto(const ImageData& grey, ImageData& twoLevel, std::uint8_t threshold)
{
    for (std::int32_t y = 0; y < grey.height(); ++y)
        binarizeRow(grey.row(y), twoLevel.row(y), grey.width(), threshold);
}

} // namespace

void ThresholdBinarizer::Binarize(
    const QelImage& source, QelImage& destination, std::int32_t threshold)
{
    const ImageData& grey = source.data();
    if (grey.bitsPerPixel() != 8)
        return;
    const auto level = std::uint8_t(std::clamp(threshold, 0, 255));
    ImageData& target = destination.data();

    // Writing straight into a destination of the right shape spares an allocation and a zero
    // fill per call; when it is the source itself, the result goes to a fresh buffer first.
    const bool sameBuffer = &target == &grey;
    const bool reusable = !sameBuffer && target.bitsPerPixel() == 1
        && target.width() == grey.width() && target.height() == grey.height();
    if (reusable) {
        binarizeInto(grey, target, level);
    } else {
        ImageData result(grey.width(), grey.height(), 1, 0);
        binarizeInto(grey, result, level);
        target.swap(result);
    }
    target.setColorType(0);
    target.palette().clear();
}

} // namespace qel
