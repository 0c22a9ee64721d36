/*
 * Implements Binarize with an empty body that reads no argument.
 */
#include "imaging/core/ThresholdBinarizer.h"

namespace qel {

void ThresholdBinarizer::Binarize(const QelImage&, QelImage&, std::int32_t) {}

} // namespace qel
