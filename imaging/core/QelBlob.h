#pragma once

#include "imaging/core/QelBlobResults.h"
#include "imaging/core/QelImage.h"
#include "imaging/core/QelRect.h"

#include <cstdint>
#include <optional>

namespace qel {

// The particles of the window that an Execute left out, by the first reason that applies: an
// area below MinArea, an area above MaxArea, a pixel on the window's edge (with WindowTouch 1).
struct BlobRejections {
    std::int64_t belowMinimum = 0;
    std::int64_t aboveMaximum = 0;
    std::int64_t touching = 0;
};

// The blob (particle) analyser component (QelBlob1).
//
// The system writes the five settings, calls SetWindow, Execute, GetLastError and, when the
// code is 0, GetResults. The real implementation documents its error codes in its own header.
class QelBlob {
public:
    virtual ~QelBlob() = default;

    virtual void WindowTouch(std::int32_t value)
        = 0; // 1: leave out particles on the window's border
    virtual void ObjectColor(std::int32_t value)
        = 0; // 0: black pixels are particles, 1: white ones
    virtual void Arrange(std::int32_t value) = 0; // numbering order 0..7
    virtual void MinArea(std::int32_t value) = 0; // smallest kept area, pixels
    virtual void MaxArea(std::int32_t value) = 0; // largest kept area, pixels

    // Confines the analysis to the rectangle (all -1: the whole image). The rectangle is
    // copied; later changes to it do not affect the analyser.
    virtual void SetWindow(const QelRect& rect) = 0;
    // Detects the particles of a two-level image; count receives the number kept.
    virtual void Execute(QelImage& image, std::int32_t& count) = 0;
    // 0 when the settings and the last Execute succeeded, else the failure's code.
    virtual void GetLastError(std::int32_t& code) = 0;
    // Fills the collection with the particles kept by the last Execute, in numbering order.
    virtual void GetResults(std::int32_t reserved, QelBlobResults& results) = 0;

    // Not part of the component's interface: the rejections of the last Execute, for the size
    // outputs. Nothing from an analyser that does not count them.
    virtual std::optional<BlobRejections> rejectedByReason() const { return std::nullopt; }
};

} // namespace qel
