/*
 * Finds, checks and rewrites the [Calibration] section inside a larger configuration text. One
 * scan serves both directions: scanSection records where each value lies, as offsets into the
 * whole text, and the first mistake of form. readCalibration cuts the values out at those offsets
 * and checks them; withCalibration puts new values in at the same offsets, so the text around them
 * survives. calibrationProblem has to follow the scan's rules for comments and blanks, or a stored
 * reference would read back changed.
 */
#include "measurement/Calibration.h"

#include "measurement/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace qel {

namespace {

constexpr std::string_view sectionName = "Calibration";

// The enumerators index keyNames, SectionLayout::settings and the `values` array in
// withCalibration, so all of them must keep this order; keyCount stays last because it sizes them.
enum Key { Scale, Method, Reference, Date, keyCount };
constexpr std::array<std::string_view, keyCount> keyNames
    = {"MicrometresPerPixel", "Method", "Reference", "Date"};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal takes no end for `b` here and would read
    // past a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return lowerAscii(x) == lowerAscii(y);
    });
}

// [begin, end) of the text with the blanks at both ends left out.
void trim(std::string_view text, std::size_t& begin, std::size_t& end)
{
    // A range of nothing but blanks ends with begin == end, at its old end, which callers see as
    // an empty value with a valid position.
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
}

// Where a comment starts: ";" or "#" at the start of the line or after a blank, so that a
// value such as "img#1" keeps its "#".
std::size_t commentStart(std::string_view line)
{
    for (std::size_t i = 0; i < line.size(); ++i)
        if ((line[i] == ';' || line[i] == '#') && (i == 0 || isBlank(line[i - 1])))
            return i;
    return line.size();
}

// A setting of the section: where its value lies in the whole text.
struct Setting {
    int line = 0;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

// The [Calibration] section as the text lays it out, and the first mistake in its form.
struct SectionLayout {
    bool found = false;
    int headerLine = 0;
    std::size_t insertAt = 0; // after the end of the section's last setting (or its header)
    bool insertAfterUnendedLine = false; // that line is the last of the text, without a line end
    std::array<std::optional<Setting>, keyCount> settings;
    std::optional<CalibrationError> error;

    void fail(int line, std::string reason)
    {
        // Lines are scanned from the top, so keeping the first mistake keeps the one on the
        // earliest line.
        if (!error)
            error = CalibrationError {line, std::move(reason)};
    }
};

SectionLayout scanSection(std::string_view text)
{
    SectionLayout layout;
    std::size_t start = 0;
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would hide a "[" that opens the first line. Only the start moves:
    // offsets still count from the beginning of `text`, so edits made with them keep the mark.
    if (text.starts_with(byteOrderMark))
        start = byteOrderMark.size();

    bool inSection = false;
    for (int lineNumber = 1; start < text.size(); ++lineNumber) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        if (end > start && text[end - 1] == '\r')
            --end;
        const std::string_view raw = text.substr(start, end - start);
        // b and e are offsets into the whole text, not into the line. In "Date=2026-12-24 ; note"
        // the comment starts at 16 and trimming takes e back to 15, so the value ends before the
        // blank and a later edit leaves the comment alone.
        std::size_t b = start, e = start + commentStart(raw);
        trim(text, b, e);
        const std::string_view line = text.substr(b, e - b);
        // Advanced here, before the first `continue`, so that every path through the loop moves on
        // to the next line.
        start = next;
        if (line.empty())
            continue;

        if (line.front() == '[') {
            std::size_t nb = b + 1, ne = line.back() == ']' ? e - 1 : e;
            trim(text, nb, ne);
            const bool ours = sameName(text.substr(nb, ne - nb), sectionName);
            if (line.back() != ']') {
                // A broken header matters only if it names our section or stands inside it;
                // elsewhere it belongs to another reader. inSection is left as it was, and a
                // broken header of ours does not set `found`.
                if (inSection || ours)
                    layout.fail(lineNumber, "a section name must end with \"]\"");
                continue;
            }
            if (ours && layout.found) {
                layout.fail(lineNumber,
                    "section [Calibration] was already given on line "
                        + std::to_string(layout.headerLine));
                // The settings of a repeated section are skipped, so they cannot disturb the
                // offsets recorded for the first one.
                inSection = false;
                continue;
            }
            inSection = ours;
            if (ours) {
                layout.found = true;
                layout.headerLine = lineNumber;
                // With no settings below it, the header itself is the line that new settings
                // follow.
                layout.insertAt = next;
                layout.insertAfterUnendedLine = newline == std::string_view::npos;
            }
            continue;
        }
        if (!inSection)
            continue;

        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            layout.fail(
                lineNumber, "expected a Key=Value setting, found \"" + std::string(line) + "\"");
            continue;
        }
        std::size_t kb = b, ke = b + equals;
        trim(text, kb, ke);
        const std::string_view key = text.substr(kb, ke - kb);
        const auto known = std::find_if(keyNames.begin(), keyNames.end(),
            [key](std::string_view name) { return sameName(name, key); });
        if (known == keyNames.end()) {
            layout.fail(lineNumber,
                "unknown setting \"" + std::string(key)
                    + "\" (expected MicrometresPerPixel, Method, Reference or Date)");
            continue;
        }
        // The position in keyNames is also the Key value, which is what lets readCalibration look
        // up settings[Scale] and the others.
        auto& setting = layout.settings[std::size_t(known - keyNames.begin())];
        // The first occurrence keeps its place; a repeated key is reported and changes neither the
        // offsets nor insertAt.
        if (setting) {
            layout.fail(lineNumber,
                "setting \"" + std::string(key) + "\" was already given on line "
                    + std::to_string(setting->line));
            continue;
        }
        std::size_t vb = b + equals + 1, ve = e;
        trim(text, vb, ve);
        setting = Setting {lineNumber, vb, ve};
        // Only an accepted setting moves the insertion point, so blank lines and comments that
        // close the section stay below the lines added.
        layout.insertAt = next;
        layout.insertAfterUnendedLine = newline == std::string_view::npos;
    }
    return layout;
}

bool isLeapYear(int year)
{
    // 2024 and 2000 are leap years, 1900 is not: it divides by 100 but not by 400.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool isCalendarDate(std::string_view date)
{
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return false;
    const auto number = [date](std::size_t at, std::size_t length, int& value) {
        const char* first = date.data() + at;
        // from_chars alone would stop at the first character that is no digit and still succeed,
        // taking "2026-1x-05" as month 1, and it would accept a minus sign.
        if (!std::all_of(first, first + length, [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        return std::from_chars(first, first + length, value).ec == std::errc();
    };
    int year = 0, month = 0, day = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day))
        return false;
    constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    // The month was checked to be 1 to 12 above, so the index is in range. For 2024-02-29 this
    // gives 28 + 1 = 29 and the day passes; for 2026-02-29 it gives 28 and the day fails.
    const int inMonth = days[std::size_t(month - 1)] + (month == 2 && isLeapYear(year) ? 1 : 0);
    return day <= inMonth;
}

std::string_view lineEndOf(std::string_view text)
{
    // Only the first line end decides, even in a text that mixes both kinds; a text without one
    // gets LF.
    const std::size_t newline = text.find('\n');
    if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r')
        return "\r\n";
    return "\n";
}

} // namespace

std::string_view methodName(CalibrationMethod method)
{
    return method == CalibrationMethod::Measured ? "measured" : "entered";
}

std::string CalibrationError::describe(std::string_view path) const
{
    return "\"" + std::string(path) + "\", line " + std::to_string(line) + ": " + reason;
}

std::optional<std::string> calibrationProblem(const Calibration& calibration)
{
    if (!std::isfinite(calibration.micrometresPerPixel) || calibration.micrometresPerPixel <= 0)
        return "the scale must be a number of micrometres per pixel greater than 0";
    if (!calibration.date.empty() && !isCalendarDate(calibration.date))
        return "the date must be a calendar date as YYYY-MM-DD";
    const std::string& reference = calibration.reference;
    // A line break would cut the reference short, and the rest would be scanned as a line of its
    // own.
    if (reference.find_first_of("\r\n") != std::string::npos)
        return "the reference must be one line";
    if (!reference.empty() && (isBlank(reference.front()) || isBlank(reference.back())))
        return "the reference must not begin or end with a blank";
    // A "#" directly after "=" would not start a comment, but the value may replace one in a line
    // written "Reference = old", where a blank comes before it. The start of the reference is
    // therefore treated like the start of a line.
    if (commentStart(reference) != reference.size())
        return "the reference must not have \";\" or \"#\" at its start or after a blank";
    return std::nullopt;
}

CalibrationReading readCalibration(std::string_view text)
{
    SectionLayout layout = scanSection(text);
    CalibrationReading reading;
    // An error without a section found can only come from a [Calibration] header lacking its "]";
    // otherwise the text has no such section and the reading stays empty.
    if (!layout.found) {
        if (layout.error)
            reading.error = layout.error;
        return reading;
    }

    Calibration calibration;
    // Call this only for a setting that is present, since the optional is dereferenced unchecked.
    // The result is a view into `text`.
    const auto value = [&](Key key) {
        const Setting& s = *layout.settings[key];
        return text.substr(s.valueBegin, s.valueEnd - s.valueBegin);
    };
    // The first mistake by line: of form, or in a value.
    std::vector<CalibrationError> mistakes;
    std::optional<CalibrationError> missingScale;
    if (layout.error)
        mistakes.push_back(*layout.error);
    if (!layout.settings[Scale]) {
        // Found at the end of the section, so any other mistake comes first.
        if (!layout.error)
            missingScale = CalibrationError {
                layout.headerLine, "[Calibration] has no MicrometresPerPixel setting"};
    } else if (const auto scale = positiveNumberOfText(value(Scale))) {
        calibration.micrometresPerPixel = *scale;
    } else {
        mistakes.push_back({layout.settings[Scale]->line,
            "MicrometresPerPixel must be a number greater than 0 written with a point, found \""
                + std::string(value(Scale)) + "\""});
    }
    // Without the setting, or with "entered", the method keeps its default, Entered.
    if (layout.settings[Method]) {
        if (sameName(value(Method), "measured"))
            calibration.method = CalibrationMethod::Measured;
        else if (!sameName(value(Method), "entered"))
            mistakes.push_back({layout.settings[Method]->line,
                "Method must be \"entered\" or \"measured\", found \"" + std::string(value(Method))
                    + "\""});
    }
    if (layout.settings[Reference])
        calibration.reference = std::string(value(Reference));
    if (layout.settings[Date]) {
        calibration.date = std::string(value(Date));
        if (!calibration.date.empty() && !isCalendarDate(calibration.date))
            mistakes.push_back({layout.settings[Date]->line,
                "Date must be a calendar date as YYYY-MM-DD, found \"" + calibration.date + "\""});
    }

    if (mistakes.empty() && missingScale) {
        reading.error = missingScale;
    } else if (mistakes.empty()) {
        reading.calibration = std::move(calibration);
    } else {
        reading.error = *std::min_element(mistakes.begin(), mistakes.end(),
            [](const CalibrationError& a, const CalibrationError& b) { return a.line < b.line; });
    }
    return reading;
}

std::string withCalibration(std::string_view text, const Calibration& calibration)
{
    // Checked before anything is built, so a calibration that would not read back yields no text
    // at all.
    if (const auto problem = calibrationProblem(calibration))
        throw std::invalid_argument("the calibration cannot be stored: " + *problem);

    const std::array<std::string, keyCount> values = {numberText(calibration.micrometresPerPixel),
        std::string(methodName(calibration.method)), calibration.reference, calibration.date};
    const std::string_view lineEnd = lineEndOf(text);
    const SectionLayout layout = scanSection(text);

    std::string added;
    // Without a section all four settings are written; otherwise just the absent ones, in the
    // order of Key.
    for (std::size_t key = 0; key < keyCount; ++key)
        if (!layout.found || !layout.settings[key])
            added += std::string(keyNames[key]) + "=" + values[key] + std::string(lineEnd);

    if (!layout.found) {
        std::string result(text);
        // An unfinished last line is ended first, then one blank line sets the section apart:
        // "a=1" becomes "a=1", an empty line, "[Calibration]". An empty text starts directly with
        // the header.
        if (!result.empty() && result.back() != '\n')
            result += lineEnd;
        if (!result.empty())
            result += lineEnd;
        return result + "[" + std::string(sectionName) + "]" + std::string(lineEnd) + added;
    }

    // Edits from the end of the text backwards, so that the offsets before them stay valid; the
    // lines added go after a value edited at the same place (a last line without its end).
    struct Edit {
        std::size_t at = 0;
        std::size_t length = 0;
        std::string replacement;
    };
    std::vector<Edit> edits;
    if (!added.empty())
        edits.push_back({layout.insertAt, 0,
            (layout.insertAfterUnendedLine ? std::string(lineEnd) : std::string()) + added});
    for (std::size_t key = 0; key < keyCount; ++key)
        if (const auto& s = layout.settings[key])
            edits.push_back({s->valueBegin, s->valueEnd - s->valueBegin, values[key]});
    // The added lines were pushed first and the sort is stable, so at an equal offset they are
    // inserted first and the value then lands in front of them. In "[Calibration]", LF, "Date="
    // both edits are at 19: the date goes in before the line end that opens the added lines.
    std::stable_sort(
        edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });

    std::string result(text);
    for (const Edit& edit : edits)
        result.replace(edit.at, edit.length, edit.replacement);
    return result;
}

} // namespace qel
