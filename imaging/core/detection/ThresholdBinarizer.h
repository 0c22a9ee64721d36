#pragma once

#include "imaging/core/QelChangeImage.h"

namespace qel {

// The binarizer: an 8-bit source becomes a two-level image (BitsPerPixel 1, ColorType 0,
// bit-packed rows) of the source's size. A grey level at or above the threshold becomes white
// (1), below it black (0): threshold 0 gives an all-white image, 255 keeps only the pixels of
// level 255. A threshold outside 0..255 is clamped to that range first.
//
// - Any 8-bit source is read as grey levels, whatever its ColorType (an indexed image compares
//   its palette indices); the system only binarizes 8-bit grey images.
// - A source that is not 8-bit leaves the destination unchanged.
// - Source and destination may be the same image: the result then replaces the source.
// - Memory exhausted: throws std::bad_alloc and leaves the destination unchanged.
class ThresholdBinarizer final : public QelChangeImage {
public:
    void Binarize(const QelImage& source, QelImage& destination, std::int32_t threshold) override;
};

} // namespace qel
