/*
 * Writes the summary table of a batch and pools its images into one last row. Measured and pooled
 * rows share appendFigures, while errorRow fills the same columns with bare commas, so a change of
 * columns touches the header, appendFigures and the comma count in errorRow together. PooledSample
 * keeps the particles themselves, and its distribution is computed from them only when asked for.
 */
#include "measurement/BatchSummary.h"

#include "measurement/NumberText.h"

namespace qel {

namespace {

// The comma comes before the value and is written even without one, so a missing statistic leaves
// an empty field and the later columns stay in place.
void appendNumber(std::string& row, const std::optional<double>& value)
{
    row += ',';
    if (value)
        row += numberText(*value);
}

void appendInteger(std::string& row, std::int64_t value)
{
    row += ',';
    row += numberText(value);
}

// From "unit" to "d32", after the status and the message.
// `rejected`: the analyser's counts by reason; none (the pooled row) leaves them empty.
void appendFigures(std::string& row, bool inMicrometres, std::int64_t count,
    const BlobRejections* rejected, const SizeDistribution& distribution)
{
    row += inMicrometres ? ",um" : ",px";
    appendInteger(row, count);
    if (rejected) {
        appendInteger(row, rejected->belowMinimum);
        appendInteger(row, rejected->aboveMaximum);
        appendInteger(row, rejected->touching);
    } else {
        row += ",,,";
    }
    appendNumber(row, distribution.number.d10);
    appendNumber(row, distribution.number.d50);
    appendNumber(row, distribution.number.d90);
    appendNumber(row, distribution.volume.d10);
    appendNumber(row, distribution.volume.d50);
    appendNumber(row, distribution.volume.d90);
    appendNumber(row, distribution.number.mean);
    appendNumber(row, distribution.volume.d43);
    appendNumber(row, distribution.volume.d32);
}

std::string errorRow(std::string_view file, std::optional<std::int32_t> width,
    std::optional<std::int32_t> height, std::string_view message, std::size_t classCount)
{
    std::string row = csvField(file);
    row += ',';
    if (width)
        row += numberText(std::int64_t(*width));
    row += ',';
    if (height)
        row += numberText(std::int64_t(*height));
    row += ",error,";
    row += csvField(message);
    // One comma for each empty column: unit, count, three rejection counts and nine statistics
    // make 14. With 3 classes, 17 commas follow the message.
    row += std::string(14, ','); // unit .. d32
    row += std::string(classCount, ',');
    row += "\r\n";
    return row;
}

} // namespace

std::string csvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside the text is written twice: a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string batchSummaryHeader(std::size_t classCount)
{
    std::string header = "file,width,height,status,message,unit,count,below_min,above_max,"
                         "touching,d10,d50,d90,dv10,dv50,dv90,mean_ecd,d43,d32";
    for (std::size_t k = 1; k <= classCount; ++k)
        header += ",class_" + std::to_string(k);
    header += "\r\n";
    return header;
}

std::string batchSummaryRow(std::string_view file, const ImageMeasurementResult& result,
    const ImageMeasurementOptions& options)
{
    // This count serves the error row only. A measured row writes as many class fields as
    // result.classes holds, so that size must equal the header's class count for the columns to
    // line up.
    const std::size_t classCount = std::size_t(std::max(options.divisions, 0));
    if (result.failure)
        return errorRow(file, result.width, result.height, *result.failure, classCount);
    std::string row = csvField(file);
    appendInteger(row, result.width);
    appendInteger(row, result.height);
    // The last comma opens the empty message field; appendFigures begins with the comma that ends
    // it.
    row += ",ok,";
    appendFigures(
        row, options.scale.has_value(), result.count, &result.rejected, result.distribution);
    for (const std::int32_t count : result.classes)
        appendInteger(row, count);
    row += "\r\n";
    return row;
}

std::string batchSummaryErrorRow(
    std::string_view file, std::string_view message, std::size_t classCount)
{
    return errorRow(file, std::nullopt, std::nullopt, message, classCount);
}

PooledSample::PooledSample(std::size_t classCount)
    : m_classes(classCount, 0)
{
}

void PooledSample::add(const ImageMeasurementResult& result)
{
    if (!result.failure)
        add(result.classes, result.sample);
}

void PooledSample::add(
    const std::vector<std::int32_t>& classes, const ParticleDistributionSample& sample)
{
    // Classes beyond the pool's own count are dropped, and an image with fewer adds nothing to the
    // rest. The sums are 64-bit, as many 32-bit counts may add up past 32 bits.
    for (std::size_t k = 0; k < classes.size() && k < m_classes.size(); ++k)
        m_classes[k] += classes[k];
    // Sizes and weights are appended together to keep each weight at the index of its size;
    // count() relies on the sizes alone.
    m_sample.sizes.insert(m_sample.sizes.end(), sample.sizes.begin(), sample.sizes.end());
    m_sample.weights.insert(m_sample.weights.end(), sample.weights.begin(), sample.weights.end());
}

SizeDistribution PooledSample::distribution(const GeometricClassLayout& classes) const
{
    // The percentiles come from all the particles at once, since those of the whole batch cannot
    // be had by averaging the images' own.
    return sizeDistribution(m_sample.sizes, m_sample.weights, classes);
}

std::string pooledSummaryRow(const PooledSample& pooled, const ImageMeasurementOptions& options)
{
    // Width, height and message are left empty here, and the null pointer below does the same for
    // the rejection counts, which the pool does not gather.
    std::string row = "POOLED,,,ok,";
    appendFigures(row, options.scale.has_value(), pooled.count(), nullptr,
        pooled.distribution(options.geometricClasses));
    for (const std::int64_t count : pooled.classes())
        appendInteger(row, count);
    row += "\r\n";
    return row;
}

} // namespace qel
