/*
 * Turns a MeasurementDocument into one line of JSON. measurementJson makes one JsonWriter and
 * hands it to the helpers, which append to the same text, so the order of the calls is the order
 * of the members in the output. A helper writes exactly one value and not its key: the caller must
 * write the key just before it. Absent parts are written as null to keep their members in place;
 * file_hex is the one member that is left out when it does not apply.
 */
#include "measurement/MeasurementJson.h"

#include "measurement/JsonWriter.h"

namespace qel {

namespace {

void writeSettings(JsonWriter& json, const MeasurementSettings& s)
{
    json.beginObject();
    json.key("threshold").integer(s.threshold);
    json.key("divisions").integer(s.divisions);
    json.key("min_area").integer(s.minimumArea);
    json.key("max_area").integer(s.maximumArea);
    json.key("object_color").string(s.objectColor);
    json.key("arrange").integer(s.arrange);
    json.key("window_touch").boolean(s.windowTouch);
    json.key("process_area");
    if (s.processArea) {
        json.beginArray();
        for (const double coordinate : *s.processArea)
            json.number(coordinate);
        json.endArray();
    } else {
        json.null();
    }
    json.key("fill_holes").boolean(s.fillHoles);
    json.key("edge_correction").boolean(s.edgeCorrection);
    json.endObject();
}

void writeScale(JsonWriter& json, const std::optional<Calibration>& scale)
{
    if (!scale) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("um_per_px").number(scale->micrometresPerPixel);
    json.key("method").string(methodName(scale->method));
    json.key("reference").string(scale->reference);
    json.key("date").string(scale->date);
    json.endObject();
}

// `inMicrometres` picks the unit label and nothing else: the numbers are written as they stand, so
// they must already be in that unit. A statistic without a value becomes null through
// JsonWriter::number.
void writeDistribution(JsonWriter& json, const SizeDistribution& d, bool inMicrometres)
{
    json.beginObject();
    json.key("unit").string(inMicrometres ? "um" : "px");
    json.key("number").beginObject();
    json.key("d10").number(d.number.d10);
    json.key("d50").number(d.number.d50);
    json.key("d90").number(d.number.d90);
    json.key("mean").number(d.number.mean);
    json.key("span").number(d.number.span);
    json.endObject();
    json.key("volume").beginObject();
    json.key("d10").number(d.volume.d10);
    json.key("d50").number(d.volume.d50);
    json.key("d90").number(d.volume.d90);
    json.key("d43").number(d.volume.d43);
    json.key("d32").number(d.volume.d32);
    json.key("span").number(d.volume.span);
    json.endObject();
    json.key("geometric_classes").beginArray();
    for (const GeometricClass& c : d.geometricClasses.classes) {
        json.beginObject();
        json.key("lower").number(c.lower);
        json.key("upper").number(c.upper);
        json.key("count").integer(c.count);
        json.key("volume_share").number(c.volumeShare);
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

} // namespace

std::string measurementJson(const MeasurementDocument& document)
{
    JsonWriter json;
    json.beginObject();
    json.key("file").string(document.file);
    // The escaped name alone can be ambiguous: an invalid byte FF and a path that really holds the
    // four characters \xff both give \\xff in the JSON. The hex tells them apart.
    if (!isValidUtf8(document.file))
        json.key("file_hex").string(hexBytes(document.file));
    json.key("width").integer(document.width);
    json.key("height").integer(document.height);
    json.key("version").string(document.version);
    json.key("settings");
    writeSettings(json, document.settings);
    json.key("scale");
    writeScale(json, document.scale);
    json.key("count").integer(document.count);
    json.key("classes").beginArray();
    for (const std::int32_t count : document.classes)
        json.integer(count);
    json.endArray();
    json.key("rejected").beginObject();
    json.key("below_min").integer(document.rejected.belowMinimum);
    json.key("above_max").integer(document.rejected.aboveMaximum);
    json.key("touching").integer(document.rejected.touching);
    json.endObject();
    json.key("distribution");
    writeDistribution(json, document.distribution, document.scale.has_value());
    json.key("note");
    // Chosen by the distribution's own count, not by document.count.
    if (const auto note = sampleSizeNote(document.distribution.count))
        json.string(*note);
    else
        json.null();
    json.endObject();
    // A line break inside a string is written as \n by jsonString, so this is the one real line
    // break in the text.
    return json.text() + "\n";
}

} // namespace qel
