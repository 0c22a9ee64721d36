/*
 * Converts image data to an RGB32 picture and paints rectangle outlines and particles into a
 * picture in place. Both painters break their shape into horizontal runs and leave the writing to
 * fillRun. It writes 32-bit pixels straight into the scan lines, so the picture passed in must use
 * four bytes per pixel.
 */
#include "imaging/widgets/OverlayPainter.h"

#include <algorithm>

namespace qel {

namespace {

// Both ends belong to the run. A run wholly beside the picture ends up with first beyond last and
// paints nothing: in a width of 100, 120 to 130 becomes 120 to 99.
void fillRun(QImage& picture, int y, int first, int last, QRgb color)
{
    if (y < 0 || y >= picture.height())
        return;
    first = std::max(first, 0);
    last = std::min(last, picture.width() - 1);
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = first; x <= last; ++x)
        line[x] = color;
}

} // namespace

QImage pictureOf(const ImageData& image)
{
    if (image.width() <= 0 || image.height() <= 0)
        return {};
    QImage picture(image.width(), image.height(), QImage::Format_RGB32);
    const auto& palette = image.palette();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* source = image.row(y);
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            switch (image.bitsPerPixel()) {
            case 1:
                // The lowest bit of a byte is its leftmost pixel: x = 10 is bit 2 of byte 1.
                line[x] = ((source[x >> 3] >> (x & 7)) & 1u) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
                break;
            case 8:
                if (image.colorType() == 2) {
                    const PaletteEntry entry
                        = source[x] < palette.size() ? palette[source[x]] : PaletteEntry {};
                    line[x] = qRgb(entry.red, entry.green, entry.blue);
                } else {
                    line[x] = qRgb(source[x], source[x], source[x]);
                }
                break;
            case 24:
                line[x] = qRgb(source[3 * x], source[3 * x + 1], source[3 * x + 2]);
                break;
            default: // 32
                // The fourth byte of each pixel is skipped.
                line[x] = qRgb(source[4 * x], source[4 * x + 1], source[4 * x + 2]);
            }
        }
    }
    return picture;
}

QRgb rgbOfDrawColor(std::int32_t color)
{
    // Red sits in the lowest byte, unlike in QRgb: 255 is pure red and 65280 pure green.
    return qRgb(color & 0xff, (color >> 8) & 0xff, (color >> 16) & 0xff);
}

void paintRectangleOutline(QImage& picture, const QelRect& rect, QRgb color)
{
    const PixelWindow window = pixelWindowOf(rect, picture.width(), picture.height());
    if (window.isEmpty())
        return;
    fillRun(picture, window.top, window.left, window.right, color);
    fillRun(picture, window.bottom, window.left, window.right, color);
    // The corner rows are already painted, so the sides run strictly between them. A window one
    // row high skips this loop.
    for (int y = window.top + 1; y < window.bottom; ++y) {
        fillRun(picture, y, window.left, window.left, color);
        fillRun(picture, y, window.right, window.right, color);
    }
}

void paintParticles(QImage& picture, const QelBlobResults& results, QRgb color)
{
    std::int32_t count = 0;
    try {
        count = results.Count();
    } catch (...) {
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        // The try stands inside the loop so that one unreadable particle does not stop those after
        // it. Runs painted before the failure stay.
        try {
            for (const BlobRun& run : results.runsOf(results.Item(i)))
                fillRun(picture, run.y, run.first, run.last, color);
        } catch (...) {
        }
    }
}

} // namespace qel
