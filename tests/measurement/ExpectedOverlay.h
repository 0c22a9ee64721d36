#pragma once

// The picture the display (or qelmeasure's overlay) must show after a measurement of a
// greyImageWith() image with black particles, at image resolution.

#include "imaging/core/QelRect.h"
#include "tests/support/ParticleImage.h"

#include <QImage>

#include <span>
#include <string>

namespace qel::test {

// The two-level image (particles black, background white), the outline of `window` in red,
// then the `kept` particles in blue over it.
inline QImage expectedOverlay(int width, int height, std::span<const DrawnParticle> all,
    const PixelWindow& window, std::span<const DrawnParticle> kept)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(255, 255, 255));
    auto paint = [&](const DrawnParticle& particle, QRgb colour) {
        for (int y = particle.top; y <= particle.bottom(); ++y)
            for (int x = particle.left; x <= particle.right(); ++x)
                if (particle.covers(x, y))
                    picture.setPixel(x, y, colour);
    };
    for (const DrawnParticle& particle : all)
        paint(particle, qRgb(0, 0, 0));
    for (int y = window.top; y <= window.bottom; ++y)
        for (int x = window.left; x <= window.right; ++x)
            if (y == window.top || y == window.bottom || x == window.left || x == window.right)
                picture.setPixel(x, y, qRgb(255, 0, 0));
    for (const DrawnParticle& particle : kept)
        paint(particle, qRgb(0, 0, 255));
    return picture;
}

// The first pixel in which two pictures differ, for a readable failure ("" when equal).
inline std::string firstDifference(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size())
        return "sizes differ";
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffffu) != (expected.pixel(x, y) & 0xffffffu))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is "
                    + std::to_string(a.pixel(x, y) & 0xffffffu) + ", not "
                    + std::to_string(expected.pixel(x, y) & 0xffffffu);
    return {};
}

} // namespace qel::test
