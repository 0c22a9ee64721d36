#pragma once

#include "measurement/GeometricClasses.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qel {

// The size distribution of a sample, shaped after ISO 9276-1 and 9276-2, over the sizes x of
// its particles (the equivalent circle diameters, in micrometres where a scale is set, else in
// pixels), each with a weight w (1, or the edge correction's).
//
// D-values by nearest rank, without interpolation: sort by x ascending, x_1 <= ... <= x_n.
//  - number based (Q0): Dp = x_i for the smallest i with 100 * W_i >= p * W_n, W_i being the
//    sum of w_j for j <= i; with every weight 1 this is the integer test 100 * i >= p * n
//    (exactly, since the sums are counted in long double);
//  - volume based (Q3): the smallest i with 100 * S_i >= p * S_n, S_i = sum of w_j * x_j^3 for
//    j <= i, summed in long double.
// Means: number mean = sum(w x) / sum(w); D[4,3] = sum(w x^4) / sum(w x^3) (volume weighted);
// D[3,2] = sum(w x^3) / sum(w x^2) (surface weighted). Span = (D90 - D10) / D50, of each.
// A statistic that cannot be computed (no particle, or a zero divisor) is nothing: null in
// JSON, empty in CSV.
struct NumberStatistics {
    std::optional<double> d10, d50, d90, mean, span;
};
struct VolumeStatistics {
    std::optional<double> d10, d50, d90, d43, d32, span;
};

struct SizeDistribution {
    std::int64_t count = 0; // particles measured
    NumberStatistics number;
    VolumeStatistics volume;
    GeometricClassCounts geometricClasses;
};

// `sizes`: finite, >= 0. `weights`: empty (every weight 1) or one per size, finite, > 0.
SizeDistribution sizeDistribution(std::span<const double> sizes, std::span<const double> weights,
    const GeometricClassLayout& classes);

// The Miles-Lantuejoul edge correction for a particle of bounding box w x h found in a window
// of W x H with the particles that touch its edge left out: (W * H) / ((W - w) * (H - h)),
// the inverse of the chance that a particle of that box falls wholly inside the window, so
// large particles are not under-represented. Needs 0 < w < W and 0 < h < H (a particle that
// does not touch the window's edge has them); throws std::invalid_argument otherwise.
double edgeCorrectionWeight(std::int64_t windowWidth, std::int64_t windowHeight,
    std::int64_t boxWidth, std::int64_t boxHeight);

// The note that goes with a distribution of fewer than 61,000 particles.
inline constexpr std::string_view sampleSizeNoteText
    = "fewer than 61,000 particles: ISO 13322-1:2004, Annex A, estimates about 61,000 for a "
      "reliable D90 of a log-normal distribution with geometric standard deviation 1.6";
inline constexpr std::int64_t reliableD90ParticleCount = 61000;

// The note for a distribution of `measuredCount` particles, or nothing.
std::optional<std::string_view> sampleSizeNote(std::int64_t measuredCount);

} // namespace qel
