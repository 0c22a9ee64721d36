#pragma once

#include "measurement/ImageMeasurement.h"

#include <string>
#include <string_view>

namespace qel {

// The particles of a batch as one CSV table (RFC 4180, CR LF line ends): the columns of
// qelmeasure's particle table after a first column `file`,
//   file,number,area,left,top,right,bottom,centroid_x,centroid_y,
// then the measures of particleMeasureHeader (with the scale's columns when one is set). The
// file name is quoted when it needs to be; numbers by numberText.
std::string batchParticleHeader(bool withScale);
// The rows of one image's kept particles, in numbering order (none for a failed image).
std::string batchParticleRows(std::string_view file, const ImageMeasurementResult& result,
    const ImageMeasurementOptions& options);

} // namespace qel
