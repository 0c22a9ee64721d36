#pragma once

#include "measurement/BatchSummary.h"
#include "measurement/ImageMeasurement.h"
#include "measurement/MeasurementJson.h"

#include <string>
#include <string_view>

namespace qel {

// The JSON document (see measurementJson) of one image measured with `options`. The settings'
// threshold is the one applied (on the image's own scale for a 16-bit image). The rejected
// particles are reported as 0: the analyser does not count them.
MeasurementDocument imageMeasurementDocument(std::string_view file,
    const ImageMeasurementResult& result, const ImageMeasurementOptions& options,
    std::string_view version);

// The last document of a pooled batch: file "POOLED", width and height 0, the pooled count,
// class sums and distribution.
MeasurementDocument pooledMeasurementDocument(
    const PooledSample& pooled, const ImageMeasurementOptions& options, std::string_view version);

// The JSON Lines entry of an image that could not be measured, one line ending in "\n":
// {"file", ["file_hex",] "status": "error", "message"}, the file written as measurementJson
// writes it.
std::string measurementErrorJson(std::string_view file, std::string_view message);

} // namespace qel
