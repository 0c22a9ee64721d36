/*
 * Turns measurement results into documents for output and failures into a small JSON text. The
 * documents for one image and for a pooled sample both start from documentWithSettings, so they
 * describe their settings alike, and then add their own counts and distribution.
 */
#include "measurement/ImageMeasurementDocument.h"

#include "measurement/JsonWriter.h"
#include "measurement/MeasurementParameters.h"

namespace qel {

namespace {

// The threshold is a separate argument because the one in the options is not clamped; the callers
// pass the value after the clamp.
MeasurementDocument documentWithSettings(
    const ImageMeasurementOptions& options, std::int32_t threshold, std::string_view version)
{
    MeasurementDocument document;
    document.version = std::string(version);
    MeasurementSettings& settings = document.settings;
    settings.threshold = threshold;
    settings.divisions = options.divisions;
    settings.minimumArea = options.minimumArea;
    settings.maximumArea = options.maximumArea;
    settings.objectColor = options.whiteObjects ? "WHITE" : "BLACK";
    settings.arrange = options.arrange;
    settings.windowTouch = options.windowTouch;
    const QelRect& area = options.processArea;
    // The area is written only when it restricts the measurement; otherwise the field keeps its
    // default.
    if (!area.isWholeImage())
        settings.processArea = std::array<double, 4> {area.X1(), area.Y1(), area.X2(), area.Y2()};
    settings.fillHoles = options.fillHoles;
    settings.edgeCorrection = options.edgeCorrection;
    document.scale = options.scale;
    return document;
}

} // namespace

// Expects a result without failure: it does not look at that field, and the counts mean nothing
// when it is set.
MeasurementDocument imageMeasurementDocument(std::string_view file,
    const ImageMeasurementResult& result, const ImageMeasurementOptions& options,
    std::string_view version)
{
    MeasurementDocument document = documentWithSettings(options, result.threshold, version);
    document.file = std::string(file);
    document.width = result.width;
    document.height = result.height;
    document.count = result.count;
    document.classes = result.classes;
    document.rejected = RejectedParticles {
        result.rejected.belowMinimum, result.rejected.aboveMaximum, result.rejected.touching};
    document.distribution = result.distribution;
    return document;
}

// A pool has no single source image, so width, height and rejections keep their defaults and a
// fixed word takes the place of the file name.
MeasurementDocument pooledMeasurementDocument(
    const PooledSample& pooled, const ImageMeasurementOptions& options, std::string_view version)
{
    MeasurementDocument document
        = documentWithSettings(options, clampThreshold(options.threshold).value, version);
    document.file = "POOLED";
    document.count = pooled.count();
    for (const std::int64_t count : pooled.classes())
        document.classes.push_back(std::int32_t(count));
    document.distribution = pooled.distribution(options.geometricClasses);
    return document;
}

std::string measurementErrorJson(std::string_view file, std::string_view message)
{
    JsonWriter json;
    json.beginObject();
    json.key("file").string(file);
    // A file name need not be valid UTF-8, which JSON text requires. The hex form preserves its
    // exact bytes, so the file can still be identified.
    if (!isValidUtf8(file))
        json.key("file_hex").string(hexBytes(file));
    json.key("status").string("error");
    json.key("message").string(message);
    json.endObject();
    return json.text() + "\n";
}

} // namespace qel
