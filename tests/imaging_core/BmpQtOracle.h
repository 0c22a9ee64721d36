#pragma once

// Qt's own BMP reader as an independent opinion on what a file shows. Qt is used here only:
// the codec itself does not depend on it.

#include "imaging/core/image/ImageData.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>

namespace qel::test {

inline int lumaTimes1000(QRgb c)
{
    return 299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c);
}

// Reads the file with Qt's reader forced to BMP; a null image when Qt cannot read it.
inline QImage readWithQt(const std::filesystem::path& file)
{
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setFormat("bmp");
    reader.setAllocationLimit(0);
    return reader.read();
}

// Whether every pixel of `ours` shows what Qt's reader shows. Two-level images are compared
// by the rule our reader follows: white is the palette entry of higher luma.
inline ::testing::AssertionResult sameAsQt(const QImage& qt, const ImageData& ours)
{
    if (qt.isNull())
        return ::testing::AssertionFailure() << "Qt could not read the file";
    if (qt.width() != ours.width() || qt.height() != ours.height())
        return ::testing::AssertionFailure()
            << "size differs: Qt " << qt.width() << "x" << qt.height();
    int dark = 0;
    int light = 0;
    if (ours.bitsPerPixel() == 1) {
        const auto table = qt.colorTable();
        dark = lumaTimes1000(table.value(0));
        light = lumaTimes1000(table.value(table.size() > 1 ? 1 : 0));
    }
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb theirs = qt.pixel(x, y);
            bool same = false;
            const std::uint8_t* row = ours.row(y);
            switch (ours.bitsPerPixel()) {
            case 1: {
                const int luma = lumaTimes1000(theirs);
                const bool white = dark != light ? luma == std::max(dark, light) : luma >= 128000;
                same = ours.bit(x, y) == white;
                break;
            }
            case 8:
                if (ours.colorType() == 2) {
                    const auto& e = ours.palette().at(row[x]);
                    same = qRgb(e.red, e.green, e.blue) == (theirs | 0xFF000000);
                } else {
                    same = qRgb(row[x], row[x], row[x]) == (theirs | 0xFF000000);
                }
                break;
            default: {
                const std::uint8_t* p = row + x * (ours.bitsPerPixel() / 8);
                same = qRgb(p[0], p[1], p[2]) == (theirs | 0xFF000000);
            }
            }
            if (!same)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace qel::test

#include <QBuffer>
#include <QByteArray>

#include <vector>

namespace qel::test {

// The same for a file held in memory.
inline QImage readWithQt(const std::vector<std::uint8_t>& bytes)
{
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAllocationLimit(0);
    return reader.read();
}

} // namespace qel::test
