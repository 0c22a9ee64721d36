/*
 * Reads measurement settings from INI text and writes them back. Parsing runs each entry of the
 * section through a table of readers that fill an all-optional Recipe, and the first bad entry
 * ends it with a message instead of a recipe. applyRecipe then lays the fields that were set over
 * existing options. recipeText and summaryCommentLine go the other way, from options to text, so a
 * key added to the table needs its counterpart in applyRecipe and recipeText.
 */
#include "measurement/Recipe.h"

#include "measurement/NumberText.h"
#include "support/IniFile.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>

namespace qel {

namespace {

constexpr std::string_view sectionName = "Measurement";

// std::from_chars takes a minus sign but no plus, hence the plus is stripped first. It skips no
// spaces and may stop early, so the whole text must be consumed: "12" gives 12, while "12px", "
// 12" and "3000000000" (past 32 bits) give nothing.
std::optional<std::int32_t> decimalInteger(std::string_view text)
{
    std::int32_t value = 0;
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<QelRect> processAreaOf(std::string_view text)
{
    if (text.empty())
        return ImageMeasurementOptions::wholeImage();
    std::int32_t corners[4] {};
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',');
        // A comma must follow each of the first three numbers and must not follow the fourth.
        // "1,2,3" fails at i = 2, where the comma is missing, and "1,2,3,4,5" at i = 3, where
        // there is one too many.
        if ((comma == std::string_view::npos) != (i == 3))
            return std::nullopt;
        const auto corner = decimalInteger(text.substr(0, comma));
        if (!corner)
            return std::nullopt;
        corners[i] = *corner;
        // At the last number comma is npos, and npos + 1 would wrap to 0, so the rest is removed
        // by its size instead.
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    QelRect area;
    area.X1(corners[0]);
    area.Y1(corners[1]);
    area.X2(corners[2]);
    area.Y2(corners[3]);
    return area;
}

// The two levels of optional tell three outcomes apart: an empty outer one is malformed text, a
// set outer one with nothing inside is the empty value (no scale), and "0.5" gives 0.5 inside
// both.
std::optional<std::optional<double>> scaleOf(std::string_view text)
{
    if (text.empty())
        return std::optional<double>();
    double value = 0;
    const auto [end, error] = std::from_chars(
        text.data(), text.data() + text.size(), value, std::chars_format::general);
    // std::from_chars also reads "inf" and "nan" as numbers, so the finite test is needed besides
    // the check for trailing characters.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)
        || value <= 0)
        return std::nullopt;
    return std::optional<double>(value);
}

// Drops the fraction: std::to_string of the double itself would give "10.000000", which
// decimalInteger rejects when the recipe is read back.
std::string wholeText(double value)
{
    return std::to_string(static_cast<long long>(value));
}

} // namespace

namespace {

RecipeReading recipeFrom(const IniFile& ini)
{
    RecipeReading reading;
    if (!ini.ok()) {
        reading.failure = ini.error();
        return reading;
    }
    const IniSection* section = ini.find(sectionName);
    if (!section) {
        reading.failure = "no [Measurement] section";
        return reading;
    }
    Recipe recipe;
    using Reader = std::function<bool(const std::string&)>;
    // The returned reader keeps a reference to a field of recipe, so recipe must stay in place for
    // as long as the table is used.
    auto integer = [](std::optional<std::int32_t>& target) -> Reader {
        return [&target](const std::string& value) {
            target = decimalInteger(value);
            return target.has_value();
        };
    };
    // Keys stand here in lower case because the lookup folds the file's key first; one with a
    // capital letter would never be found. The text beside each reader is what the failure message
    // says was expected.
    const std::map<std::string, std::pair<Reader, const char*>> keys {
        {"threshold", {integer(recipe.threshold), "a decimal integer that fits 32 bits"}},
        {"divisions", {integer(recipe.divisions), "a decimal integer that fits 32 bits"}},
        {"minarea", {integer(recipe.minimumArea), "a decimal integer that fits 32 bits"}},
        {"maxarea", {integer(recipe.maximumArea), "a decimal integer that fits 32 bits"}},
        {"objectcolor",
            {[&](const std::string& value) {
                 if (IniFile::sameName(value, "BLACK") || IniFile::sameName(value, "WHITE"))
                     recipe.whiteObjects = IniFile::sameName(value, "WHITE");
                 return recipe.whiteObjects.has_value();
             },
                "BLACK or WHITE"}},
        {"arrange",
            {[&](const std::string& value) {
                 const auto order = decimalInteger(value);
                 // The field is written only after the range test, so a number such as 9 never
                 // reaches the recipe.
                 if (order && *order >= 0 && *order <= 7)
                     recipe.arrange = order;
                 return recipe.arrange.has_value();
             },
                "a numbering order from 0 to 7"}},
        {"windowtouch",
            {[&](const std::string& value) {
                 if (value == "0" || value == "1")
                     recipe.windowTouch = value == "1";
                 return recipe.windowTouch.has_value();
             },
                "0 or 1"}},
        {"processarea",
            {[&](const std::string& value) {
                 // An empty value still sets the field, to the whole image, and so overrides an
                 // area already in the options; leaving the key out does not.
                 recipe.processArea = processAreaOf(value);
                 return recipe.processArea.has_value();
             },
                "four decimal integers X1,Y1,X2,Y2, or empty for the whole image"}},
        {"scale",
            {[&](const std::string& value) {
                 recipe.scale = scaleOf(value);
                 return recipe.scale.has_value();
             },
                "micrometres per pixel, a decimal number above 0, or empty"}},
    };
    for (const IniEntry& entry : section->entries) {
        std::string key;
        // Folds ASCII letters by hand, so the locale has no say: "MinArea" becomes "minarea", and
        // other bytes pass unchanged.
        for (const char c : entry.key)
            key += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        const auto found = keys.find(key);
        const std::string line = "line " + std::to_string(entry.line) + ": ";
        if (found == keys.end()) {
            reading.failure = line + "unknown key '" + entry.key + "' in [Measurement]";
            return reading;
        }
        if (!found->second.first(entry.value)) {
            reading.failure
                = line + entry.key + ": " + found->second.second + ", not '" + entry.value + "'";
            return reading;
        }
    }
    // Set only once every entry has passed, so a failed reading carries no half-filled recipe.
    reading.recipe = recipe;
    return reading;
}

} // namespace

RecipeReading parseRecipe(std::string_view text)
{
    return recipeFrom(IniFile::parse(text));
}

RecipeReading readRecipe(const std::string& path)
{
    return recipeFrom(IniFile::load(path));
}

void applyRecipe(const Recipe& recipe, ImageMeasurementOptions& options)
{
    options.threshold = recipe.threshold.value_or(options.threshold);
    options.divisions = recipe.divisions.value_or(options.divisions);
    options.minimumArea = recipe.minimumArea.value_or(options.minimumArea);
    options.maximumArea = recipe.maximumArea.value_or(options.maximumArea);
    options.whiteObjects = recipe.whiteObjects.value_or(options.whiteObjects);
    options.arrange = recipe.arrange.value_or(options.arrange);
    options.windowTouch = recipe.windowTouch.value_or(options.windowTouch);
    options.processArea = recipe.processArea.value_or(options.processArea);
    // A missing Scale key leaves the calibration alone, an empty one clears it, and a number
    // replaces it with a calibration marked as Entered.
    if (recipe.scale) {
        options.scale.reset();
        if (*recipe.scale)
            options.scale = Calibration {**recipe.scale, CalibrationMethod::Entered, "", ""};
    }
}

std::string recipeText(const ImageMeasurementOptions& options)
{
    const QelRect& area = options.processArea;
    std::string text = "[Measurement]\n";
    text += "Threshold=" + std::to_string(options.threshold) + "\n";
    text += "Divisions=" + std::to_string(options.divisions) + "\n";
    text += "MinArea=" + std::to_string(options.minimumArea) + "\n";
    text += "MaxArea=" + std::to_string(options.maximumArea) + "\n";
    text += std::string("ObjectColor=") + (options.whiteObjects ? "WHITE" : "BLACK") + "\n";
    text += "Arrange=" + std::to_string(options.arrange) + "\n";
    text += std::string("WindowTouch=") + (options.windowTouch ? "1" : "0") + "\n";
    // The value may stay empty, which processAreaOf reads as the whole image; the line's end comes
    // with the "\nScale=" below.
    text += "ProcessArea=";
    if (!area.isWholeImage())
        text += wholeText(area.X1()) + "," + wholeText(area.Y1()) + "," + wholeText(area.X2()) + ","
            + wholeText(area.Y2());
    text += "\nScale=";
    if (options.scale)
        text += numberText(options.scale->micrometresPerPixel);
    text += "\n";
    return text;
}

std::string summaryCommentLine(std::string_view program, std::string_view version,
    std::string_view date, const ImageMeasurementOptions& options)
{
    const QelRect& area = options.processArea;
    std::string line = "# " + std::string(program) + " " + std::string(version) + ", "
        + std::string(date) + ", threshold=" + std::to_string(options.threshold) + " divisions="
        + std::to_string(options.divisions) + " min_area=" + std::to_string(options.minimumArea)
        + " max_area=" + std::to_string(options.maximumArea) + " object_color="
        + (options.whiteObjects ? "white" : "black") + " arrange=" + std::to_string(options.arrange)
        + " window_touch=" + (options.windowTouch ? "1" : "0") + " process_area=";
    // Here the whole image and a missing scale are spelled out as words, where recipeText leaves
    // the value empty.
    line += area.isWholeImage() ? "whole"
                                : wholeText(area.X1()) + "," + wholeText(area.Y1()) + ","
            + wholeText(area.X2()) + "," + wholeText(area.Y2());
    line += " scale=" + (options.scale ? numberText(options.scale->micrometresPerPixel) : "none");
    line += "\r\n";
    return line;
}

std::string utcTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    // gmtime_r fills the caller's struct, so concurrent calls share no static buffer.
    gmtime_r(&now, &utc);
    char text[32] {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace qel
