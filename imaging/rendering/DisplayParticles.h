#pragma once

#include "imaging/core/QelBlobResults.h"

#include <cstdint>
#include <vector>

namespace qel {

// The particles of the last collection drawn on a display, kept so that the display can tell
// which particle lies under a point and write each particle's number beside it. A particle's
// number is its one-based position in the collection (the analyser's numbering order).
class DisplayParticles {
public:
    struct Mark {
        std::int32_t number = 0;
        std::int32_t left = 0; // bounding box of its runs, inclusive image pixel bounds
        std::int32_t top = 0;
        std::int32_t right = 0;
        std::int32_t bottom = 0;
        double centroidX = 0;
        double centroidY = 0;
        std::uint32_t firstRun = 0; // runs()[firstRun .. runEnd)
        std::uint32_t runEnd = 0;
    };

    // Replaces what is kept by the collection's particles. Reads it through Count, Item and
    // runsOf; if a read throws, the exception propagates and what was kept stays.
    void assign(const QelBlobResults& results);
    void clear();

    const std::vector<Mark>& marks() const { return m_marks; }
    // The number of the particle that holds image pixel (x, y); 0 when none does.
    std::int32_t numberAt(int x, int y) const;

private:
    std::vector<Mark> m_marks;
    std::vector<BlobRun> m_runs;
};

} // namespace qel
