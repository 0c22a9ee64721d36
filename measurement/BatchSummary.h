#pragma once

#include "measurement/ImageMeasurement.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// The summary of a batch: one CSV row per image (RFC 4180, CR LF line ends), the columns
//   file,width,height,status,message,unit,count,below_min,above_max,touching,
//   d10,d50,d90,dv10,dv50,dv90,mean_ecd,d43,d32,class_1,...,class_N
// status is "ok" or "error"; message is empty for "ok" and the reason for "error"; unit is
// "um" with a scale, else "px"; d10/d50/d90 and mean_ecd are number based (Q0), dv10/dv50/dv90,
// d43 (D[4,3]) and d32 (D[3,2]) volume based (Q3), all in the unit; class_k is the specified
// area class count C(k-1). Numbers by numberText; a statistic that cannot be computed, and
// every number of an error row that is not known, is left empty. below_min, above_max and
// touching (the rejected particles by reason) are left empty: the analyser does not count them.

// A field as RFC 4180 writes it: quoted, with its quotes doubled, when it holds a comma, a
// quote, CR or LF; otherwise as it is.
std::string csvField(std::string_view text);

// The header line for `classCount` area classes.
std::string batchSummaryHeader(std::size_t classCount);

// The row of one image: "ok" with its figures, or "error" with the message that stopped it
// (the size known from the image, when it was read).
std::string batchSummaryRow(std::string_view file, const ImageMeasurementResult& result,
    const ImageMeasurementOptions& options);

// The row of an image that could not be read: no size, no figures, `classCount` empty classes.
std::string batchSummaryErrorRow(
    std::string_view file, std::string_view message, std::size_t classCount);

// The particles of every measured image of a batch, as one sample: their distribution and
// the sums of their class counts, for the row "POOLED".
class PooledSample {
public:
    explicit PooledSample(std::size_t classCount);

    // Adds an image's particles; a failed image adds nothing.
    void add(const ImageMeasurementResult& result);
    // Adds what add takes from a result, when the result itself is not at hand (a result
    // gathered from another process): its class counts and its distribution's sample.
    void add(const std::vector<std::int32_t>& classes, const ParticleDistributionSample& sample);

    std::int64_t count() const { return std::int64_t(m_sample.sizes.size()); }
    const std::vector<std::int64_t>& classes() const { return m_classes; }
    SizeDistribution distribution(const GeometricClassLayout& classes) const;

private:
    std::vector<std::int64_t> m_classes;
    ParticleDistributionSample m_sample;
};

// The row "POOLED": status ok, no size, the pooled count, distribution and class sums.
std::string pooledSummaryRow(const PooledSample& pooled, const ImageMeasurementOptions& options);

} // namespace qel
