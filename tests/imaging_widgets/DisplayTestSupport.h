#pragma once

// Small builders shared by the display's tests.

#include "imaging/core/QelBlobResults.h"
#include "imaging/core/QelRect.h"
#include "imaging/core/image/ImageData.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <ostream>
#include <vector>

namespace qel::test {

// An 8-bit grey image whose neighbouring pixels differ, so a shifted or mis-scaled view shows.
inline ImageData greyPattern(int width, int height)
{
    ImageData image(width, height, 8, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.row(y)[x] = std::uint8_t(40 + (x * 7 + y * 13) % 150);
    return image;
}

inline QRgb greyAt(const ImageData& image, int x, int y)
{
    const int level = image.row(y)[x];
    return qRgb(level, level, level);
}

inline QelRect rectOf(double x1, double y1, double x2, double y2)
{
    QelRect rect;
    rect.X1(x1);
    rect.Y1(y1);
    rect.X2(x2);
    rect.Y2(y2);
    return rect;
}

// A result collection holding the given particles, each a list of runs.
inline std::unique_ptr<QelBlobResults> resultsOf(const std::vector<std::vector<BlobRun>>& particles)
{
    auto store = std::make_shared<BlobResultStore>();
    for (const auto& runs : particles) {
        BlobResult result;
        result.firstRun = std::uint32_t(store->runs.size());
        result.runCount = std::uint32_t(runs.size());
        for (const BlobRun& run : runs)
            result.area += run.last - run.first + 1;
        store->runs.insert(store->runs.end(), runs.begin(), runs.end());
        store->results.push_back(result);
    }
    auto results = std::make_unique<QelBlobResults>();
    results->assign(std::move(store));
    return results;
}

// Test tables print their rows by name (bring in with `using test::PrintTo;` beside a table).
template <typename Case>
requires requires(const Case& c)
{
    c.name;
}
void PrintTo(const Case& row, std::ostream* out)
{
    *out << row.name;
}

// What the widget puts on the screen, as RGB32.
inline QImage rendered(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace qel::test
