#pragma once

#include "support/Failure.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// A small INI reader of our own: sections in brackets, Key=Value lines, comments that begin
// with ";" or "#" (a whole line, or the rest of a line after a blank). Section names and keys
// are matched case-insensitively; values keep their case with the blanks around them trimmed.
// Blank lines are allowed anywhere. Everything else is a syntax error with its line number:
// a line that is neither a section, a setting nor a comment, an unclosed bracket, an empty
// section name or key, a setting before the first section, a key or a section given twice
// (the second one would silently win, which hides typing mistakes), and a control character
// anywhere in a line, comments included: NUL, the other bytes below 0x20 except tab, 0x7F,
// and U+0080 to U+009F in UTF-8 (a NUL would cut a value where C functions read it, so what
// was checked would not be what is used). Lines end in LF or CR LF.
//
// Parsing takes time linear in the size of the text (the checks for repeated names are hashed).
// Text of the file quoted in an error has its control characters made visible (VisibleText.h).
//
// QSettings is not used on purpose: it turns "10,20" into a list and eats backslashes.

struct IniEntry {
    std::string key; // as written
    std::string value;
    int line = 0; // 1-based
};

struct IniSection {
    std::string name; // as written
    int line = 0;
    std::vector<IniEntry> entries; // in file order

    // The entry whose key matches case-insensitively, or null.
    const IniEntry* find(std::string_view key) const;
};

class IniFile {
public:
    enum class Status {
        Ok,
        FileMissing, // no file at the path (or an empty path)
        // exists but is not read: permissions, a folder, no regular file (a FIFO, a device, a
        // socket; a link is followed to what it names), larger than maxFileBytes, an I/O error
        FileUnreadable,
        SyntaxError,
    };

    // A configuration file is a few lines; anything larger is refused unread.
    static constexpr std::size_t maxFileBytes = std::size_t(1) << 20;

    // Parses text. On failure the result holds no sections and error() says why.
    //
    // `unreadSections`: names of sections that belong to another reader, which checks them
    // itself. Their header lines (also one that lacks its "]") and every line up to the next
    // well-formed header of another section are skipped unread, so that their mistakes (any of
    // the above, a repeated header included) are never this file's errors; they are not in
    // sections().
    static IniFile parse(
        std::string_view text, std::span<const std::string_view> unreadSections = {});
    // Reads and parses the file at a path (UTF-8). Only a regular file of at most maxFileBytes
    // is read; the path is looked at before it is opened and opened without blocking, so a FIFO
    // or a device is refused without waiting for a writer or reading without end.
    static IniFile load(
        const std::string& path, std::span<const std::string_view> unreadSections = {});

    Status status() const { return m_failure ? m_failure->code : Status::Ok; }
    bool ok() const { return !m_failure; }
    // Why the file was not read: its status and a one-line reason, naming the line for a syntax
    // error; nullopt on success.
    const std::optional<Failure<Status>>& failure() const { return m_failure; }
    // The failure's reason; empty on success.
    const std::string& error() const;
    // The line of a syntax error, 0 otherwise.
    int errorLine() const { return m_errorLine; }

    const std::vector<IniSection>& sections() const { return m_sections; }
    // The section whose name matches case-insensitively, or null.
    const IniSection* find(std::string_view section) const;

    // Case-insensitive comparison of ASCII names.
    static bool sameName(std::string_view a, std::string_view b);

private:
    std::optional<Failure<Status>> m_failure;
    int m_errorLine = 0;
    std::vector<IniSection> m_sections;
};

} // namespace qel
