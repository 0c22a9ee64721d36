/*
 * Makes synthetic grey images that a seed reproduces. One generator fills the whole image;
 * darkParticles then goes on drawing from it for each particle's shape, place and pixel levels.
 * The order of the draws is therefore part of the result: adding or moving one changes the image a
 * seed gives.
 */
#include "BenchImages.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qel::bench {

namespace {

// splitmix64: fast, fixed and the same on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed)
        : m_state(seed)
    {
    }
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return double(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t m_state;
};

// Fills the image row by row from the generator's bytes, eight pixels a draw, each byte turned
// into a grey level by `level`.
template <typename Level> void fillFromRandomBytes(ImageData& image, Random& random, Level level)
{
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* row = image.row(y);
        // Each row starts with a fresh draw and leftover bytes are dropped: a width of 10 takes
        // two draws and uses 2 bytes of the second.
        for (int x = 0; x < image.width(); x += 8) {
            std::uint64_t bits = random.next();
            for (int i = 0; i < 8 && x + i < image.width(); ++i, bits >>= 8)
                row[x + i] = level(std::uint8_t(bits));
        }
    }
}

} // namespace

ImageData darkParticles(int width, int height, double foregroundShare, std::uint64_t seed)
{
    Random random(seed);
    ImageData image(width, height, 8, 0);
    // A bright, noisy background: levels 165 to 215.
    fillFromRandomBytes(
        image, random, [](std::uint8_t byte) { return std::uint8_t(165 + byte % 51); });
    const double target = foregroundShare * double(width) * double(height);
    double dark = 0;
    while (dark < target) {
        // A draw of 0 gives area 3, 0.5 about 77, and close to 1 almost 2000.
        const double area = 3.0 * std::pow(2000.0 / 3.0, random.unit());
        const double elongation = random.unit() < 0.5 ? 1.0 : 1.0 + 2.0 * random.unit();
        // Semi-axes with a / b = elongation and pi * a * b = area: 314 and 1 give about 10 each.
        const double a = std::sqrt(area * elongation / std::numbers::pi);
        const double b = area / (std::numbers::pi * a);
        const double angle = std::numbers::pi * random.unit();
        const double c = std::cos(angle), s = std::sin(angle);
        const double cx = random.unit() * width, cy = random.unit() * height;
        // a is the longer semi-axis, so this covers any angle; the extra 1 makes up for int()
        // cutting the centre's fraction.
        const int reach = int(std::ceil(a)) + 1;
        for (int y = std::max(0, int(cy) - reach); y <= std::min(height - 1, int(cy) + reach); ++y)
            for (int x = std::max(0, int(cx) - reach); x <= std::min(width - 1, int(cx) + reach);
                 ++x) {
                const double dx = x - cx, dy = y - cy;
                const double u = (c * dx + s * dy) / a, v = (-s * dx + c * dy) / b;
                std::uint8_t& pixel = image.row(y)[x];
                // Only background passes 128, so an overlap is neither repainted nor counted
                // twice, and dark stays the exact count that ends the loop.
                if (u * u + v * v <= 1.0 && pixel >= 128) {
                    pixel = std::uint8_t(35 + random.next() % 51);
                    dark += 1;
                }
            }
    }
    return image;
}

ImageData uniformNoise(int width, int height, std::uint64_t seed)
{
    Random random(seed);
    ImageData image(width, height, 8, 0);
    fillFromRandomBytes(image, random, [](std::uint8_t byte) { return byte; });
    return image;
}

} // namespace qel::bench
