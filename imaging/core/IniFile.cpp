/*
 * Turns INI text into sections of key and value settings, each with its line number, and finds
 * them by name regardless of ASCII case. load checks the path, reads the whole file and passes it
 * to parse, which works line by line and stops at the first error. A refused text leaves a status
 * and a message but no sections.
 */
#include "imaging/core/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qel {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A comment starts with ";" or "#" at the beginning of the line or after a blank, so that a
// value such as "img#1.bmp" keeps its "#".
std::string_view withoutComment(std::string_view line)
{
    // The first marker that qualifies cuts the line: "a=b ;c" becomes "a=b ", whose last blank the
    // caller trims. Quotes have no special meaning, so they do not protect a marker.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if ((line[i] == ';' || line[i] == '#') && (i == 0 || isBlank(line[i - 1])))
            return line.substr(0, i);
    }
    return line;
}

char lowerAscii(char c)
{
    // Independent of the locale; bytes outside A to Z, such as those of UTF-8 letters, must match
    // exactly.
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

} // namespace

bool IniFile::sameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal would otherwise read past the
    // end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return lowerAscii(x) == lowerAscii(y);
    });
}

const IniEntry* IniSection::find(std::string_view key) const
{
    // The result points into entries, so adding an entry can invalidate it.
    for (const auto& entry : entries) {
        if (IniFile::sameName(entry.key, key))
            return &entry;
    }
    return nullptr;
}

const IniSection* IniFile::find(std::string_view section) const
{
    for (const auto& candidate : m_sections) {
        if (sameName(candidate.name, section))
            return &candidate;
    }
    return nullptr;
}

IniFile IniFile::parse(std::string_view text)
{
    IniFile file;
    auto fail = [&file](int line, const std::string& why) {
        file.m_status = Status::SyntaxError;
        file.m_errorLine = line;
        file.m_error = "line " + std::to_string(line) + ": " + why;
        file.m_sections.clear();
        return file;
    };

    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // Left in place, the mark would hide a "[" at the start of the first line.
    if (text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());

    int lineNumber = 0;
    // The second condition lets empty text through once, as one empty line. A final newline adds
    // no further line: "[a]\n" counts as one.
    while (!text.empty() || lineNumber == 0) {
        ++lineNumber;
        const auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // Without the npos case, end + 1 would wrap to 0, nothing would be removed and the loop
        // would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // trimmed does not strip "\r", so a Windows line ending would make "[name]" fail the check
        // for "]".
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);

        const auto line = trimmed(withoutComment(raw));
        if (line.empty())
            continue;

        if (line.front() == '[') {
            // This also refuses a lone "[", so the line has at least two characters below and
            // size() - 2 cannot wrap.
            if (line.back() != ']')
                return fail(lineNumber, "a section name must end with \"]\"");
            const auto name = trimmed(line.substr(1, line.size() - 2));
            if (name.empty())
                return fail(lineNumber, "the section name is empty");
            // Names compare without case, so [Video] after [VIDEO] is a duplicate.
            if (const auto* earlier = file.find(name))
                return fail(lineNumber,
                    "section [" + std::string(name) + "] was already given on line "
                        + std::to_string(earlier->line));
            file.m_sections.push_back({std::string(name), lineNumber, {}});
            continue;
        }

        // Only the first "=" separates: "a=b=c" gives key "a" and value "b=c".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            return fail(lineNumber,
                "expected a [section] or a Key=Value setting, found \"" + std::string(line) + "\"");
        const auto key = trimmed(line.substr(0, equals));
        if (key.empty())
            return fail(lineNumber, "the setting has no key before \"=\"");
        if (file.m_sections.empty())
            return fail(lineNumber,
                "setting \"" + std::string(key) + "\" comes before the first [section]");
        auto& section = file.m_sections.back();
        if (const auto* earlier = section.find(key))
            return fail(lineNumber,
                "key \"" + std::string(key) + "\" was already given on line "
                    + std::to_string(earlier->line));
        // The value may be empty: for "key=" the substr starts exactly at the end, which is
        // allowed.
        section.entries.push_back(
            {std::string(key), std::string(trimmed(line.substr(equals + 1))), lineNumber});
    }
    return file;
}

IniFile IniFile::load(const std::string& path)
{
    IniFile file;
    auto fail = [&file](Status status, std::string why) {
        file.m_status = status;
        file.m_error = std::move(why);
        return file;
    };

    if (path.empty())
        return fail(Status::FileMissing, "no configuration file was given");
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Tested before error, which the library may set for a missing path too; the other order could
    // report FileUnreadable instead of FileMissing.
    if (status.type() == std::filesystem::file_type::not_found)
        return fail(Status::FileMissing, "\"" + path + "\" does not exist");
    if (error)
        return fail(Status::FileUnreadable, "\"" + path + "\" cannot be read: " + error.message());
    if (std::filesystem::is_directory(status))
        return fail(Status::FileUnreadable, "\"" + path + "\" is a folder, not a file");

    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return fail(
            Status::FileUnreadable, "\"" + path + "\" cannot be read: " + std::strerror(errno));
    std::ostringstream content;
    content << stream.rdbuf();
    // An empty file sets the fail bit on content, not on stream, so it goes on to parse and yields
    // no sections.
    if (stream.bad())
        return fail(Status::FileUnreadable, "\"" + path + "\" could not be read to its end");

    file = parse(content.str());
    if (!file.ok())
        file.m_error = "\"" + path + "\", " + file.m_error;
    return file;
}

} // namespace qel
