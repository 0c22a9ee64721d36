/*
 * Sorts the particles of an image that an analysis would drop into three collections, one per
 * reason. A private analyser first finds every particle of the window; each is then tested against
 * the caller's settings and, unless it passes, copied with its runs into the store of its reason.
 * The stores become the returned collections only after the loop.
 */
#include "imaging/core/detection/RejectedParticles.h"

#include "imaging/core/detection/BlobAnalyser.h"

#include <limits>
#include <memory>

namespace qel {

namespace {

enum class Reason { Kept, BelowMinimum, AboveMaximum, Touching };

// The first test that fails decides: with minArea 10, a particle of area 4 on the window's edge is
// BelowMinimum, not Touching.
Reason reasonOf(
    const BlobResult& particle, const ParticleSettings& settings, const PixelWindow& window)
{
    if (particle.area < settings.minArea)
        return Reason::BelowMinimum;
    if (particle.area > settings.maxArea)
        return Reason::AboveMaximum;
    // Comparing the bounding box is enough, since each side of the box is reached by some pixel of
    // the particle.
    if (settings.windowTouch == 1
        && (particle.left == window.left || particle.right == window.right
            || particle.top == window.top || particle.bottom == window.bottom))
        return Reason::Touching;
    return Reason::Kept;
}

void append(BlobResultStore& store, const BlobResult& particle, std::span<const BlobRun> runs)
{
    BlobResult copy = particle;
    // Must be read before the insertion below: if the store holds 5 runs, a particle with 3 gets
    // firstRun 5 and the next one 8.
    copy.firstRun = std::uint32_t(store.runs.size());
    store.runs.insert(store.runs.end(), runs.begin(), runs.end());
    store.results.push_back(copy);
}

} // namespace

std::optional<RejectedParticleSets> findRejectedParticles(
    QelImage& binary, const ParticleSettings& settings)
{
    BlobAnalyser analyser;
    analyser.ObjectColor(settings.objectColor);
    analyser.Arrange(settings.arrange);
    analyser.MinArea(1);
    analyser.MaxArea(std::numeric_limits<std::int32_t>::max());
    analyser.WindowTouch(0);
    analyser.SetWindow(settings.window);
    std::int32_t count = 0;
    analyser.Execute(binary, count);
    std::int32_t code = 0;
    analyser.GetLastError(code);
    if (code != 0)
        return std::nullopt;
    QelBlobResults all;
    analyser.GetResults(0, all);

    const PixelWindow window = pixelWindowOf(settings.window, binary.Width(), binary.Height());
    auto below = std::make_shared<BlobResultStore>();
    auto above = std::make_shared<BlobResultStore>();
    auto touching = std::make_shared<BlobResultStore>();
    for (std::int32_t index = 0; index < all.Count(); ++index) {
        const BlobResult& particle = all.Item(index);
        switch (reasonOf(particle, settings, window)) {
        case Reason::Kept:
            break;
        case Reason::BelowMinimum:
            // The runs are looked up in `all`, because the particle's firstRun still refers to
            // that collection.
            append(*below, particle, all.runsOf(particle));
            break;
        case Reason::AboveMaximum:
            append(*above, particle, all.runsOf(particle));
            break;
        case Reason::Touching:
            append(*touching, particle, all.runsOf(particle));
            break;
        }
    }
    RejectedParticleSets rejected;
    rejected.belowMinimum.assign(std::move(below));
    rejected.aboveMaximum.assign(std::move(above));
    rejected.touching.assign(std::move(touching));
    return rejected;
}

} // namespace qel
