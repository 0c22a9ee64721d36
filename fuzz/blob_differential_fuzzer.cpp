// libFuzzer target that checks the blob analyser against the test tree's flood-fill reference:
// a bitmap is decoded, binarized (when it is 8-bit) and analysed with settings, a thread count
// and a memory budget taken from the input's first bytes; every particle must match the
// reference exactly. A refusal for memory is allowed, but the same analyser must then give the
// reference's answer once the budget is lifted.
//
// Input: 6 bytes of settings, then a bitmap file.
//   0: threads 1..8 (low 3 bits), Arrange (next 3 bits), ObjectColor, WindowTouch
//   1: threshold
//   2: MinArea 1..16 (low 4 bits); high 4 bits: MaxArea - MinArea - 1 in steps, 15: no limit
//   3: memory budget in 256-byte steps (0: no budget of our own)
//   4, 5: a window corner pair from the centre of the image, 0 for the whole image
#include "imaging/core/bitmap/BmpDecoder.h"
#include "imaging/core/detection/BlobAnalyser.h"
#include "imaging/core/detection/ThresholdBinarizer.h"
#include "imaging/core/image/MemoryImage.h"
#include "tests/imaging_core/ReferenceLabeller.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace qel;
using namespace qel::test;

// The reference is quadratic in places; larger images teach the fuzzer nothing new.
constexpr std::int64_t mostPixels = 128 * 128;

struct Outcome {
    std::int32_t code = 0;
    std::int32_t count = 0;
};

Outcome execute(BlobAnalyser& analyser, MemoryImage& image)
{
    Outcome outcome;
    analyser.Execute(image, outcome.count);
    analyser.GetLastError(outcome.code);
    return outcome;
}

void expectSameAsReference(
    BlobAnalyser& analyser, std::int32_t count, const std::vector<reference::Particle>& expected)
{
    QelBlobResults results;
    analyser.GetResults(0, results);
    if (count != std::int32_t(expected.size()) || results.Count() != count)
        std::abort();
    for (std::int32_t i = 0; i < count; ++i) {
        const BlobResult& got = results.Item(i);
        const reference::Particle& want = expected[std::size_t(i)];
        if (got.area != want.area() || got.left != want.left || got.top != want.top
            || got.right != want.right || got.bottom != want.bottom || got.seedX != want.seed.x
            || got.seedY != want.seed.y || std::abs(got.centroidX - want.centroidX) > 1e-9
            || std::abs(got.centroidY - want.centroidY) > 1e-9)
            std::abort();
        std::vector<reference::Pixel> pixels;
        for (const BlobRun& run : results.runsOf(got))
            for (std::int32_t x = run.first; x <= run.last; ++x)
                pixels.push_back({x, run.y});
        std::sort(pixels.begin(), pixels.end());
        if (pixels != want.pixels)
            std::abort();
    }
}

QelRect windowOf(std::uint8_t a, std::uint8_t b, const ImageData& image)
{
    QelRect rect;
    const bool whole = a == 0 && b == 0;
    const double cx = image.width() / 2.0;
    const double cy = image.height() / 2.0;
    // Corners may lie outside the image and come in either order.
    rect.X1(whole ? -1 : cx - (a & 15) * image.width() / 8.0);
    rect.Y1(whole ? -1 : cy - (a >> 4) * image.height() / 8.0);
    rect.X2(whole ? -1 : cx + (b & 15) * image.width() / 8.0 - 3);
    rect.Y2(whole ? -1 : cy + (b >> 4) * image.height() / 8.0 - 3);
    return rect;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t settingsBytes = 6;
    if (size < settingsBytes)
        return 0;
    ImageData decoded;
    if (decodeBmp(
            std::span<const std::uint8_t>(data + settingsBytes, size - settingsBytes), decoded)
            != BmpError::Success
        || std::int64_t(decoded.width()) * decoded.height() > mostPixels)
        return 0;

    MemoryImage image;
    if (decoded.bitsPerPixel() == 1) {
        image = MemoryImage(std::move(decoded));
    } else if (decoded.bitsPerPixel() == 8) {
        const MemoryImage grey(std::move(decoded));
        ThresholdBinarizer().Binarize(grey, image, data[1]);
    } else {
        return 0;
    }

    reference::Settings s;
    s.arrange = (data[0] >> 3) & 7;
    s.objectColor = (data[0] >> 6) & 1;
    s.windowTouch = data[0] >> 7;
    s.minArea = 1 + (data[2] & 15);
    s.maxArea = (data[2] >> 4) == 15 ? 2147483647 : s.minArea + 1 + 3 * (data[2] >> 4);
    s.window = windowOf(data[4], data[5], image.data());

    BlobAnalyser analyser;
    analyser.setStriping(1 + (data[0] & 7), 1);
    analyser.Arrange(s.arrange);
    analyser.ObjectColor(s.objectColor);
    analyser.WindowTouch(s.windowTouch);
    analyser.MinArea(s.minArea);
    analyser.MaxArea(s.maxArea);
    analyser.SetWindow(s.window);
    analyser.setMemoryBudget(std::uint64_t(data[3]) * 256);

    const auto expected = reference::analyse(image.data(), s);
    Outcome outcome = execute(analyser, image);
    if (outcome.code == BlobAnalyser::codeOf(BlobAnalyser::ErrorCode::MemoryExhausted)
        && data[3] != 0) {
        if (outcome.count != 0)
            std::abort();
        analyser.setMemoryBudget(0);
        outcome = execute(analyser, image);
    }
    if (outcome.code != 0)
        std::abort();
    expectSameAsReference(analyser, outcome.count, expected);
    return 0;
}
