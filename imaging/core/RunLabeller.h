#pragma once

#include "imaging/core/BlobScanOrder.h"
#include "imaging/core/ImageData.h"
#include "imaging/core/QelRect.h"
#include "imaging/core/RunLabellerBuffer.h"

#include <cstdint>

namespace qel {

// What the labeller gathers about one particle, during the scan.
struct ParticleStatistics {
    std::uint32_t area = 0;     // pixels
    std::uint32_t runCount = 0; // horizontal runs
    std::uint32_t firstKey = 0; // smallest BlobScanOrder key of its pixels
    std::int32_t left = 0;      // bounding box, inclusive
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int64_t sumOfDoubleX = 0; // sum of 2x over its pixels (runs have integer 2x sums)
    std::int64_t sumOfY = 0;       // sum of y over its pixels
};

// One horizontal run of object pixels of a window row and its particle.
struct LabelledRun {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::uint32_t label = 0; // provisional; RunLabeller::particleOfLabel gives the particle
};

// Finds the 8-connected particles of a two-level image inside a window, a machine word at a
// time, without a label image.
//
// One pass over the window: each row's object pixels are cut into runs with count-trailing-zeros
// on the transitions of each 64-bit word; each run is joined to the runs of the row above that it
// touches, diagonals included,
//
//     row above:   a a a a a a      a run [f, l] of the row above touches the run below
//     this row:      b b b          when f <= last(b) + 1 and first(b) <= l + 1
//
// with union-find over provisional labels (the smaller label wins, so a particle's label is the
// one of its first run in raster order); area, bounding box, coordinate sums and the first key of
// the scan order are added per run into the root of its label, and merged when two roots unite.
// Afterwards the roots are numbered in raster order of their first run, and each provisional
// label is resolved to the index of its particle.
//
// Memory grows with the number of runs and provisional labels (plus one index per window row),
// never with the number of pixels; the buffers are kept from one call to the next.
class RunLabeller {
public:
    // Labels the object pixels (white when objectIsWhite, else black) of a BitsPerPixel 1 image
    // inside the window (inclusive bounds, inside the image; an empty window finds nothing).
    // Throws std::bad_alloc when memory runs out.
    void label(const ImageData& image, const PixelWindow& window, bool objectIsWhite,
               const BlobScanOrder& order);

    // The particles, in raster order of their first pixel.
    const RunLabellerBuffer<ParticleStatistics>& particles() const { return m_statistics; }
    // The runs of window row y - window.top: runs()[rowBegin(row) .. rowEnd(row)).
    const RunLabellerBuffer<LabelledRun>& runs() const { return m_runs; }
    std::size_t rowBegin(std::int32_t row) const { return m_rowStart[std::size_t(row)]; }
    std::size_t rowEnd(std::int32_t row) const { return m_rowStart[std::size_t(row) + 1] - 1; }
    std::int32_t rowCount() const { return std::int32_t(m_rowStart.size()) - 1; }
    // The provisional labels, and the index into particles() of each one's particle.
    std::size_t labelCount() const { return m_parent.size(); }
    std::uint32_t particleOfLabel(std::uint32_t label) const { return m_parent[label]; }

private:
    void cutRowIntoRuns(const std::uint8_t* row, const PixelWindow& window,
                        std::uint64_t invert);
    void joinToRowAbove(std::size_t aboveBegin, std::size_t rowBegin, std::int32_t y,
                        const BlobScanOrder& order);
    std::uint32_t findRoot(std::uint32_t label);
    // Joins two distinct roots under the smaller one, which it returns.
    std::uint32_t unite(std::uint32_t a, std::uint32_t b);
    void numberParticles();

    RunLabellerBuffer<LabelledRun> m_runs;     // row by row, each row closed by an end mark
    RunLabellerBuffer<std::size_t> m_rowStart; // per window row, and one past the last
    RunLabellerBuffer<std::uint32_t> m_parent; // per provisional label
    // Per provisional label during the scan (valid at roots only), per particle afterwards.
    RunLabellerBuffer<ParticleStatistics> m_statistics;
};

} // namespace qel
