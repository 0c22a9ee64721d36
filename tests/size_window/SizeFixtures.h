#pragma once

// Measurements of square particles, made without the analyser.

#include "sizewindow/SizeMeasurement.h"

#include <memory>
#include <vector>

namespace qel::test {

// Squares of the given sides side by side on row 2, 2 pixels apart, numbered in that order.
inline KeptParticles squaresOf(const std::vector<int>& sides)
{
    auto store = std::make_shared<BlobResultStore>();
    int left = 2;
    for (const int side : sides) {
        BlobResult result;
        result.area = double(side) * side;
        result.left = left;
        result.top = 2;
        result.right = left + side - 1;
        result.bottom = 2 + side - 1;
        result.centroidX = left + (side - 1) / 2.0;
        result.centroidY = 2 + (side - 1) / 2.0;
        result.firstRun = std::uint32_t(store->runs.size());
        result.runCount = std::uint32_t(side);
        for (int y = result.top; y <= result.bottom; ++y)
            store->runs.push_back(BlobRun {y, result.left, result.right});
        store->results.push_back(result);
        left += side + 2;
    }
    return KeptParticles {std::move(store)};
}

inline SizeMeasurement squareMeasurement(
    const std::vector<int>& sides, std::optional<Calibration> scale = std::nullopt)
{
    MeasurementContext context;
    context.imageName = "squares.bmp";
    context.width = 400;
    context.height = 40;
    context.settings.threshold = 128;
    context.settings.divisions = 20;
    context.settings.minimumArea = 5;
    context.settings.maximumArea = 300;
    context.settings.objectColor = "BLACK";
    context.scale = std::move(scale);
    return measureSizes(std::move(context), squaresOf(sides));
}

// Ten small squares (ECD 4.51 px) and one large one (ECD 22.57 px): most of the number in the
// small class, most of the volume in the large one.
inline const std::vector<int> tenSmallOneLarge {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 20};

} // namespace qel::test
