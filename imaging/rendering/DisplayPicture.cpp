#include "imaging/rendering/DisplayPicture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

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

// A picture of several megabytes is laid on 2 MiB-aligned memory offered to the kernel for
// transparent huge pages: its first touch then takes a page fault per 2 MiB instead of one per
// 4 KiB, which was most of the cost of copying a large two-level image. Where that memory
// cannot be had, Qt's own allocation. The rows are padded to 32 bits as Qt pads them.
QImage blankPicture(int width, int height, QImage::Format format)
{
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype bytesPerLine = (qsizetype(width) * depth + 31) / 32 * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(height);
    if (bytes < 4 * hugePage)
        return QImage(width, height, format);
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* memory = std::aligned_alloc(hugePage, rounded);
    if (!memory)
        return QImage(width, height, format);
    ::madvise(memory, rounded, MADV_HUGEPAGE); // advice only: without it, small pages
    QImage picture(
        static_cast<uchar*>(memory), width, height, bytesPerLine, format,
        [](void* block) { std::free(block); }, memory);
    if (picture.isNull()) {
        std::free(memory);
        return QImage(width, height, format);
    }
    return picture;
}

} // namespace

QImage pictureOf(const ImageData& image)
{
    if (image.width() <= 0 || image.height() <= 0)
        return {};
    QImage picture = blankPicture(image.width(), image.height(), formatOf(image));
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
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(picture.scanLine(y), image.row(y), rowBytes);
    return picture;
}

} // namespace qel
