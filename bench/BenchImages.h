#pragma once

#include "imaging/core/image/ImageData.h"

#include <cstdint>

namespace qel::bench {

// Dark particles (discs and ellipses of 3 to 2,000 pixels, log-uniform in area, placed at
// random so that some touch or overlap) on a bright, noisy background, until about
// `foregroundShare` of the pixels are dark. Background levels 165..215, particle levels 35..85:
// any threshold between 86 and 165 separates them.
ImageData darkParticles(int width, int height, double foregroundShare, std::uint64_t seed);

// Every grey level equally likely: binarized at 128, half the pixels are black, at random.
ImageData uniformNoise(int width, int height, std::uint64_t seed);

} // namespace qel::bench
