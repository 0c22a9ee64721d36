#pragma once

#include "imaging/core/QelChangeImage.h"

namespace qel {

// Placeholder until the binarizer lands: leaves the destination unchanged.
class ThresholdBinarizer final : public QelChangeImage {
public:
    void Binarize(const QelImage& source, QelImage& destination, std::int32_t threshold) override;
};

} // namespace qel
