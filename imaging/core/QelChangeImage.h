#pragma once

#include "imaging/core/QelImage.h"

#include <cstdint>

namespace qel {

// The binarizer component (QelChangeImage1).
class QelChangeImage {
public:
    virtual ~QelChangeImage() = default;

    // The destination becomes the two-level image of the 8-bit source: a grey level at or
    // above the threshold becomes white (1), below it black (0). The source is unchanged.
    virtual void Binarize(const QelImage& source, QelImage& destination, std::int32_t threshold)
        = 0;
};

} // namespace qel
