// libFuzzer target for the bitmap reader. Besides surviving any input, a decoded image must
// survive the round trip through the writer: what we accept, we must be able to save and
// read back unchanged.
#include "imaging/core/bitmap/BmpDecoder.h"
#include "imaging/core/bitmap/BmpEncoder.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

// The writer stores every colour image as 24 bits; compare colours, not layouts.
bool sameColours(const qel::ImageData& original, const qel::ImageData& reread)
{
    if (reread.bitsPerPixel() != 24 || reread.width() != original.width()
        || reread.height() != original.height())
        return false;
    for (std::int32_t y = 0; y < original.height(); ++y) {
        for (std::int32_t x = 0; x < original.width(); ++x) {
            const std::uint8_t* got = reread.row(y) + 3 * x;
            qel::PaletteEntry want;
            if (original.bitsPerPixel() == 8) {
                want = original.palette().at(original.row(y)[x]);
            } else {
                const auto step = std::size_t(original.bitsPerPixel() / 8);
                const std::uint8_t* p = original.row(y) + step * std::size_t(x);
                want = {p[0], p[1], p[2]};
            }
            if (got[0] != want.red || got[1] != want.green || got[2] != want.blue)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qel::ImageData image;
    if (qel::decodeBmp(std::span<const std::uint8_t>(data, size), image) != qel::BmpError::Success)
        return 0;
    if (image.byteCount() != image.stride() * std::size_t(image.height()))
        std::abort();

    std::vector<std::uint8_t> file;
    if (qel::encodeBmp(image, file) != qel::BmpError::Success)
        std::abort();
    qel::ImageData reread;
    if (qel::decodeBmp(file, reread) != qel::BmpError::Success)
        std::abort();
    const bool colour = image.bitsPerPixel() >= 24 || image.colorType() == 2;
    if (colour ? !sameColours(image, reread) : !(reread == image))
        std::abort();
    return 0;
}
