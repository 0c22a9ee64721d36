#pragma once

#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Size classes whose edges grow by a constant ratio: edge k is lower * ratio^k (computed as
// lower * std::pow(ratio, k), then rounded to 12 significant digits so that with the ratio
// sqrt(2) every other edge is exactly a power of 2), class k is [edge k, edge k + 1), its
// lower edge included.
struct GeometricClassLayout {
    double ratio = std::numbers::sqrt2; // > 1
    double lower = 1; // the first edge, > 0, in the units of the sizes
    // The classes end at the first edge at or above `upper`; without it, at the first edge
    // above the largest size (so that every size at or above `lower` falls in a class).
    std::optional<double> upper;
};

// The most classes made; sizes beyond the last edge then count as above it.
inline constexpr std::size_t maxGeometricClasses = 10000;

// Reads "RATIO,LOWER,UPPER" (three numbers with a point, e.g. "1.4142,1,1000"): RATIO > 1,
// 0 < LOWER < UPPER, all finite, no more than maxGeometricClasses classes. On failure the
// reason, as a sentence without the option's name.
struct ParsedGeometricClasses {
    std::optional<GeometricClassLayout> layout;
    std::string error;
};
ParsedGeometricClasses parseGeometricClasses(std::string_view text);

struct GeometricClass {
    double lower = 0;
    double upper = 0;
    std::int64_t count = 0; // the number of particles in the class (not weighted)
    // The class's share of the total volume of all the particles (x^3, times the particle's
    // weight), those outside the classes included; nothing when the total volume is 0.
    std::optional<double> volumeShare;
};

struct GeometricClassCounts {
    std::vector<GeometricClass> classes;
    std::int64_t belowFirstEdge = 0; // sizes < lower
    std::int64_t aboveLastEdge = 0; // sizes >= the last edge (only with `upper`, or the cap)
};

// Counts the sizes in the classes of `layout`. `weights` (the edge correction) is empty or one
// per size; sizes are finite and >= 0.
GeometricClassCounts countGeometricClasses(std::span<const double> sizes,
    std::span<const double> weights, const GeometricClassLayout& layout);

// The edges of the classes of `layout`, edge 0 to edge m for the m classes: with `upper`, up
// to the first edge at or above it (`largest` unused); without, up to the first edge above
// `largest`, the largest size, and none when there is no size or the largest is below
// `lower`. No more than maxGeometricClasses + 1 edges.
std::vector<double> geometricClassEdges(
    const GeometricClassLayout& layout, std::optional<double> largest);

// Counts sizes into the classes between `edges` one at a time, for callers that find the
// sizes' places themselves (from sorted sizes, say). A size's place is the number of edges at
// or below it, as std::upper_bound finds it: 0 below the first edge, edges.size() at or above
// the last, else in class place - 1. The volumes are summed in long double in the order they
// come.
class GeometricClassTally {
public:
    explicit GeometricClassTally(std::vector<double> edges);

    const std::vector<double>& edges() const { return m_edges; }
    std::size_t placeOf(double size) const;

    void add(std::size_t place, long double volume)
    {
        ++m_count[place];
        m_volume[place] += volume;
    }

    // The counts so far, each class's volume share taken of `totalVolume`, the volume of all
    // the sizes, those outside the classes included.
    GeometricClassCounts counts(long double totalVolume) const;

private:
    std::vector<double> m_edges;
    // Per place: below the first edge, the classes, at or above the last edge.
    std::vector<std::int64_t> m_count;
    std::vector<long double> m_volume;
};

} // namespace qel
