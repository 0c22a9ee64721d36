#pragma once

#include "measurement/ParticleRun.h"

#include <span>

namespace qel {

// The four-direction Crofton estimate of the length of a pixel set's boundary, holes'
// boundaries included.
//
// The Cauchy-Crofton formula gives the length of a curve as (1/2) * integral over directions
// theta in [0, pi) and offsets p of the number of times the line (theta, p) crosses it. Taken
// over the four directions 0, 45, 90 and 135 degrees (each standing for pi/4 of the angle) and
// over the lines through pixel centres (spaced 1 apart for 0 and 90 degrees, 1/sqrt(2) for the
// diagonals), a crossing is a pair of neighbouring pixels along the line of which exactly one
// belongs to the set:
//
//     perimeter = pi/8 * (N0 + N90 + (N45 + N135) / sqrt(2))
//
// where Nd counts the unordered pairs {p, p + d} with exactly one pixel in the set, d being
// (1, 0), (0, 1), (1, 1) and (-1, 1); everything outside the runs is background. This is the
// quantity scikit-image calls perimeter_crofton(mask, directions=4); a single pixel measures
// pi/2 * (1 + 1/sqrt(2)).
//
// Counted from the runs in O(runs): Nd = 2 * (area - Ad), Ad being the number of pixel pairs
// {p, p + d} inside the set, found by overlapping each row's runs with the next row's.
// `runs` are disjoint, sorted by inRasterOrder; rows without runs are allowed.
double croftonPerimeter(std::span<const ParticleRun> runs);

} // namespace qel
