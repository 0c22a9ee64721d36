/*
 * Turns a "RATIO,LOWER,UPPER" text into a checked layout, and a layout into a rising list of class
 * edges, against which sizes are then counted and their volumes summed. The parser builds the
 * edges once itself, to reject a layout that would hit the class limit. Counting fixes the edges
 * first, from the largest size if the layout has no upper bound, then adds each size to a tally
 * and reads the result at the end, when the total volume is known.
 */
#include "measurement/GeometricClasses.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace qel {

namespace {

// The number must fill the whole field: "1.5x", " 2" and an empty field are refused.
// std::from_chars also reads "inf" and "nan", hence the finite check.
std::optional<double> wholeNumber(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Rounded to 12 significant digits, so that edges that are whole in theory are whole in fact
// (the double nearest to sqrt(2), squared, is 2.0000000000000004) and read well in the files.
double edge(const GeometricClassLayout& layout, std::size_t k)
{
    const double exact = layout.lower * std::pow(layout.ratio, double(k));
    std::array<char, 32> text {};
    const auto [end, error] = std::to_chars(
        text.data(), text.data() + text.size(), exact, std::chars_format::general, 12);
    double rounded = exact;
    if (error == std::errc())
        std::from_chars(text.data(), end, rounded);
    return rounded;
}

} // namespace

ParsedGeometricClasses parseGeometricClasses(std::string_view text)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // At the last field `comma` is npos and substr clamps the huge count to the end. A
        // trailing comma makes one more, empty field.
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    ParsedGeometricClasses parsed;
    if (fields.size() != 3) {
        parsed.error
            = "expected RATIO,LOWER,UPPER (three numbers), found \"" + std::string(text) + "\"";
        return parsed;
    }
    const auto ratio = wholeNumber(fields[0]);
    const auto lower = wholeNumber(fields[1]);
    const auto upper = wholeNumber(fields[2]);
    // The order matters: UPPER is compared with *lower only once LOWER has passed. Only the first
    // bad field is reported.
    if (!ratio || *ratio <= 1)
        parsed.error
            = "RATIO must be a number greater than 1, found \"" + std::string(fields[0]) + "\"";
    else if (!lower || *lower <= 0)
        parsed.error
            = "LOWER must be a number greater than 0, found \"" + std::string(fields[1]) + "\"";
    else if (!upper || *upper <= *lower)
        parsed.error
            = "UPPER must be a number greater than LOWER, found \"" + std::string(fields[2]) + "\"";
    if (!parsed.error.empty())
        return parsed;

    const GeometricClassLayout layout {*ratio, *lower, *upper};
    // With `upper` set there is at least edge 0, so back() is valid. A last edge still below it
    // means that the limit stopped the list.
    if (geometricClassEdges(layout, std::nullopt).back() < *upper) {
        parsed.error = "RATIO, LOWER and UPPER make more than "
            + std::to_string(maxGeometricClasses) + " classes";
        return parsed;
    }
    parsed.layout = layout;
    return parsed;
}

std::vector<double> geometricClassEdges(
    const GeometricClassLayout& layout, std::optional<double> largest)
{
    std::vector<double> edges;
    if (!layout.upper && !(largest && *largest >= layout.lower))
        return edges;
    edges.push_back(edge(layout, 0));
    // Classes exclude their upper edge, so a largest size equal to an edge needs one edge more.
    // With ratio 2 and lower 1, a largest size of 4 gives 1, 2, 4, 8, while `upper` 4 gives 1, 2,
    // 4.
    const auto reached = [&](double e) { return layout.upper ? e >= *layout.upper : e > *largest; };
    // The list's size is the next edge's index k; computing each edge from k keeps rounding errors
    // from adding up.
    while (!reached(edges.back()) && edges.size() <= maxGeometricClasses)
        edges.push_back(edge(layout, edges.size()));
    return edges;
}

GeometricClassTally::GeometricClassTally(std::vector<double> edges)
    : m_edges(std::move(edges))
    , m_count(m_edges.size() + 1, 0)
    , m_volume(m_edges.size() + 1, 0)
{
}

std::size_t GeometricClassTally::placeOf(double size) const
{
    // For edges 1, 2, 4: size 0.5 has place 0, size 2 place 2 (the class from 2 to 4), size 4
    // place 3.
    return std::size_t(std::upper_bound(m_edges.begin(), m_edges.end(), size) - m_edges.begin());
}

GeometricClassCounts GeometricClassTally::counts(long double totalVolume) const
{
    GeometricClassCounts counts;
    counts.belowFirstEdge = m_count.front();
    // Without edges there is a single place, both front and back, which would otherwise be counted
    // twice.
    counts.aboveLastEdge = m_edges.empty() ? 0 : m_count.back();
    const std::size_t classCount = m_edges.empty() ? 0 : m_edges.size() - 1;
    counts.classes.resize(classCount);
    for (std::size_t k = 0; k < classCount; ++k) {
        GeometricClass& c = counts.classes[k];
        c.lower = m_edges[k];
        c.upper = m_edges[k + 1];
        c.count = m_count[k + 1];
        if (totalVolume > 0)
            c.volumeShare = double(m_volume[k + 1] / totalVolume);
    }
    return counts;
}

GeometricClassCounts countGeometricClasses(std::span<const double> sizes,
    std::span<const double> weights, const GeometricClassLayout& layout)
{
    std::optional<double> largest;
    if (!sizes.empty())
        largest = *std::max_element(sizes.begin(), sizes.end());
    GeometricClassTally tally(geometricClassEdges(layout, largest));
    long double totalVolume = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const long double x = sizes[i];
        // The weight scales the volume only; the tally still counts the particle as one.
        const long double v = x * x * x * (weights.empty() ? 1.0L : weights[i]);
        totalVolume += v;
        tally.add(tally.placeOf(sizes[i]), v);
    }
    return tally.counts(totalVolume);
}

} // namespace qel
