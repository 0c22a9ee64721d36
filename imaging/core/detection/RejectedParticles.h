#pragma once

#include "imaging/core/QelBlobResults.h"
#include "imaging/core/QelImage.h"
#include "imaging/core/QelRect.h"

#include <cstdint>
#include <optional>

namespace qel {

// The settings of an analysis, as the blob analyser takes them (BlobAnalyser.h).
struct ParticleSettings {
    std::int32_t windowTouch = 0;
    std::int32_t objectColor = 0;
    std::int32_t arrange = 0;
    std::int32_t minArea = 1;
    std::int32_t maxArea = 2147483647;
    QelRect window; // all -1: the whole image
};

// The particles of the window that an analysis with these settings leaves out, by the first
// reason that applies in the analyser's order (BlobAnalyser::rejected): an area below MinArea,
// an area above MaxArea, a pixel on the window's edge (with WindowTouch 1). Each collection
// holds its particles in the numbering order of the settings' Arrange, with their runs.
struct RejectedParticleSets {
    QelBlobResults belowMinimum;
    QelBlobResults aboveMaximum;
    QelBlobResults touching;
};

// Finds them by analysing the image again with the limits widened (MinArea 1, MaxArea the
// largest, WindowTouch 0), so that the analysis the operator ran keeps its own behaviour and
// time: this runs only when the rejected particles are asked for. Empty when that analysis
// fails (its error code is then the one the operator's analysis reported, or memory ran out).
// Throws std::bad_alloc when the collections cannot be made.
std::optional<RejectedParticleSets> findRejectedParticles(
    QelImage& binary, const ParticleSettings& settings);

} // namespace qel
