/*
 * Converts an image into a QImage once, then samples that picture down or up to the size on show.
 * regionPictureOf picks a converter by bits per pixel, and shownRegionPicture later reads the
 * pixels by the QImage format alone, so a format added to the first needs a matching branch in the
 * second. The two treat memory failure differently: the conversion throws std::bad_alloc, while
 * the sampling catches it and gives a null picture.
 */
#include "imaging/widgets/RegionPicture.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace qel {

namespace {

// QImage reports a failed allocation by being null, not by throwing. Turning that into
// std::bad_alloc here lets the converters write to scanLine without a check of their own.
QImage allocated(int width, int height, QImage::Format format)
{
    QImage picture(width, height, format);
    if (picture.isNull())
        throw std::bad_alloc();
    return picture;
}

QImage twoLevelPicture(const ImageData& image)
{
    QImage picture = allocated(image.width(), image.height(), QImage::Format_MonoLSB);
    picture.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    // Our rows are padded to 64-bit words, QImage's to 32-bit ones: ours are never shorter.
    const auto rowBytes = std::size_t(picture.bytesPerLine());
    // The copy takes QImage's row length, the shorter of the two. At 70 pixels that is 12 bytes
    // out of our 16; copying all 16 would run into the next row, and past the buffer on the last
    // one.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(picture.scanLine(y), image.row(y), rowBytes);
    return picture;
}

QImage eightBitPicture(const ImageData& image)
{
    const bool palette = image.colorType() == 2;
    QImage picture = allocated(image.width(), image.height(),
        palette ? QImage::Format_Indexed8 : QImage::Format_Grayscale8);
    if (palette) {
        QList<QRgb> table(256, qRgb(0, 0, 0));
        const auto& entries = image.palette();
        for (std::size_t i = 0; i < entries.size() && i < 256; ++i)
            table[qsizetype(i)] = qRgb(entries[i].red, entries[i].green, entries[i].blue);
        picture.setColorTable(table);
    }
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(picture.scanLine(y), image.row(y), std::size_t(image.width()));
    return picture;
}

QImage colourPicture(const ImageData& image)
{
    QImage picture = allocated(image.width(), image.height(), QImage::Format_RGB32);
    const int step = image.bitsPerPixel() / 8;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* source = image.row(y);
        auto* target = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // At 32 bits the step is 4, so the fourth byte of each source pixel is skipped. qRgb makes
        // every target pixel opaque.
        for (int x = 0; x < image.width(); ++x, source += step)
            target[x] = qRgb(source[0], source[1], source[2]);
    }
    return picture;
}

} // namespace

QImage regionPictureOf(const ImageData& image)
{
    if (image.width() <= 0 || image.height() <= 0)
        return {};
    switch (image.bitsPerPixel()) {
    case 1:
        return twoLevelPicture(image);
    case 8:
        return eightBitPicture(image);
    case 24:
    case 32:
        return colourPicture(image);
    default:
        throw std::invalid_argument("unsupported bits per pixel");
    }
}

QImage shownRegionPicture(const QImage& picture, const ImageFit& fit)
{
    if (picture.isNull() || fit.isEmpty())
        return {};
    try {
        const int width = fit.x.shownSize;
        const int height = fit.y.shownSize;
        // The column lookup is the same for every row, so it is done once. No bounds check
        // follows: pixelAt has to give indices inside the picture.
        std::vector<int> columns(std::size_t(width), 0);
        for (int x = 0; x < width; ++x)
            columns[std::size_t(x)] = fit.x.pixelAt(fit.x.offset + x);

        const QImage::Format source = picture.format();
        const bool colour = source == QImage::Format_RGB32;
        const bool twoLevel = source == QImage::Format_MonoLSB;
        // A two-level picture is shown as Indexed8, one byte per pixel, so that single pixels can
        // be written without bit masking. Its two-entry colour table is carried over below.
        QImage shown(width, height,
            colour                                    ? QImage::Format_RGB32
                : source == QImage::Format_Grayscale8 ? QImage::Format_Grayscale8
                                                      : QImage::Format_Indexed8);
        if (shown.isNull())
            return {};
        if (shown.format() == QImage::Format_Indexed8)
            shown.setColorTable(picture.colorTable());

        // No image row is -1, so the first line is always sampled and never copied from a line
        // above it.
        int previousRow = -1;
        for (int y = 0; y < height; ++y) {
            const int row = fit.y.pixelAt(fit.y.offset + y);
            uchar* target = shown.scanLine(y);
            if (row == previousRow) { // enlarged: the row above already holds this image row
                std::memcpy(target, shown.constScanLine(y - 1), std::size_t(shown.bytesPerLine()));
                continue;
            }
            previousRow = row;
            const uchar* line = picture.constScanLine(row);
            if (colour) {
                const auto* from = reinterpret_cast<const QRgb*>(line);
                auto* to = reinterpret_cast<QRgb*>(target);
                for (int x = 0; x < width; ++x)
                    to[x] = from[columns[std::size_t(x)]];
            } else if (twoLevel) {
                for (int x = 0; x < width; ++x) {
                    const int c = columns[std::size_t(x)];
                    // The lowest bit is the leftmost pixel: column 10 is bit 2 of byte 1. The
                    // result, 0 or 1, is an index into the colour table.
                    target[x] = uchar((line[c >> 3] >> (c & 7)) & 1u);
                }
            } else {
                for (int x = 0; x < width; ++x)
                    target[x] = line[columns[std::size_t(x)]];
            }
        }
        return shown;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace qel
