/*
 * Turns an image buffer into a QImage that the view can sample, by copying its rows or, for
 * suitable one-bit images, by wrapping the buffer's own memory. The bits per pixel choose the
 * format, and the one-bit and eight-bit formats also get a colour table. borrowedPictureOf falls
 * back to pictureOf when it cannot wrap, so a caller must not assume that its result is
 * independent of the image.
 */
#include "imaging/rendering/DisplayPicture.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qel {

namespace {

QList<QRgb> greyRamp()
{
    QList<QRgb> colours(256);
    for (int level = 0; level < 256; ++level)
        colours[level] = qRgb(level, level, level);
    return colours;
}

QList<QRgb> paletteColours(const std::vector<PaletteEntry>& palette)
{
    // The table has 256 entries even for a short palette, because the view looks colours up by raw
    // pixel byte without a range check.
    QList<QRgb> colours(256, qRgb(0, 0, 0));
    const std::size_t used = std::min<std::size_t>(palette.size(), 256);
    for (std::size_t index = 0; index < used; ++index) {
        const PaletteEntry& entry = palette[index];
        colours[qsizetype(index)] = qRgb(entry.red, entry.green, entry.blue);
    }
    return colours;
}

QImage::Format formatOf(const ImageData& image)
{
    switch (image.bitsPerPixel()) {
    case 1:
        return QImage::Format_MonoLSB;
    case 24:
        return QImage::Format_RGB888;
    case 32:
        return QImage::Format_RGBX8888;
    default:
        return QImage::Format_Indexed8;
    }
}

} // namespace

QImage pictureOf(const ImageData& image)
{
    if (image.width() <= 0 || image.height() <= 0)
        return {};
    QImage picture(image.width(), image.height(), formatOf(image));
    if (picture.isNull())
        throw std::bad_alloc();
    if (image.bitsPerPixel() == 1)
        picture.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    else if (image.bitsPerPixel() == 8)
        picture.setColorTable(
            image.colorType() == 2 ? paletteColours(image.palette()) : greyRamp());
    // Only the bytes that hold pixels: the two layouts pad their rows differently.
    const std::size_t rowBytes = std::min(std::size_t(picture.bytesPerLine()),
        (std::size_t(image.width()) * std::size_t(image.bitsPerPixel()) + 7) / 8);
    // Rows are copied one at a time because the strides may differ. A one-bit image 10 pixels wide
    // copies (10 + 7) / 8 = 2 bytes per row, while the QImage row takes 4.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(picture.scanLine(y), image.row(y), rowBytes);
    return picture;
}

QImage borrowedPictureOf(const ImageData& image)
{
    if (image.bitsPerPixel() != 1 || image.width() <= 0 || image.height() <= 0
        || image.stride() % 4 != 0)
        return pictureOf(image);
    QImage picture(image.bytes(), image.width(), image.height(), qsizetype(image.stride()),
        QImage::Format_MonoLSB);
    if (picture.isNull())
        throw std::bad_alloc();
    picture.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return picture;
}

} // namespace qel
