/*
 * Reads INI text into sections and entries in file order, or into a failure with a reason and no
 * sections. load checks the path, reads the file whole under a size limit and passes the text to
 * parse, which goes through it once, line by line, and stops at the first error. Names match
 * without regard to ASCII case but keep their spelling. The find methods return pointers into the
 * parsed object, or null for an absent name, so the object must outlive them.
 */
#include "support/IniFile.h"

#include "support/AsciiCase.h"
#include "support/VisibleText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace qel {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Returns a part of the same text without copying, so the result is valid only as long as the text
// behind it.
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
    for (std::size_t i = 0; i < line.size(); ++i) {
        if ((line[i] == ';' || line[i] == '#') && (i == 0 || isBlank(line[i - 1])))
            return line.substr(0, i);
    }
    return line;
}

// The key under which a name is looked up: sameName(a, b) exactly when the keys are equal.
std::string lookupKey(std::string_view name)
{
    return lowerAscii(std::string(name));
}

// The first control character of a line as "\x00 at column 3", or empty when there is none.
std::string firstControlCharacter(std::string_view line)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (isControlAt(line, i)) {
            // Control characters U+0080 to U+009F take two bytes in UTF-8, the first being 0xC2;
            // the others take one. Both bytes must go to visibleText together. The column counts
            // bytes, from 1.
            const auto length = static_cast<unsigned char>(line[i]) == 0xC2 ? 2 : 1;
            return visibleText(line.substr(i, length)) + " at column " + std::to_string(i + 1);
        }
    }
    return {};
}

// What a file that is not a regular one is, for a message.
std::string kindOfFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "no regular file";
}

// An open file descriptor, closed when it goes.
class OpenFile {
public:
    explicit OpenFile(int fd)
        : m_fd(fd)
    {
    }
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time, so copying is ruled out.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool IniFile::sameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return lowerAscii(x) == lowerAscii(y);
    });
}

const IniEntry* IniSection::find(std::string_view key) const
{
    // The first match is the only one after parse, which refuses a key given twice in a section.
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

const std::string& IniFile::error() const
{
    // A static empty string gives the returned reference something lasting to refer to when there
    // is no failure.
    static const std::string none;
    return m_failure ? m_failure->reason : none;
}

IniFile IniFile::parse(std::string_view text, std::span<const std::string_view> unreadSections)
{
    IniFile file;
    // Clears the sections read so far, so a caller never sees half a file, and returns a copy of
    // the failed result.
    auto fail = [&file](int line, const std::string& why) {
        file.m_failure
            = Failure<Status> {Status::SyntaxError, "line " + std::to_string(line) + ": " + why};
        file.m_errorLine = line;
        file.m_sections.clear();
        return file;
    };

    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    // A leading UTF-8 byte order mark is dropped; otherwise it would stand before the "[" of a
    // first header and hide it.
    if (text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());

    // The line of each name seen so far, by lookupKey: keys of the current section only.
    std::unordered_map<std::string, int> sectionLines;
    std::unordered_map<std::string, int> keyLines;
    // A header line of a section left to another reader; a missing "]" still names it.
    auto isUnreadHeader = [unreadSections](std::string_view line) {
        if (line.empty() || line.front() != '[')
            return false;
        line.remove_prefix(1);
        if (!line.empty() && line.back() == ']')
            line.remove_suffix(1);
        const auto name = trimmed(line);
        return std::any_of(unreadSections.begin(), unreadSections.end(),
            [name](std::string_view unread) { return sameName(name, unread); });
    };
    // True from the header of an unread section until the next complete header of another one.
    bool skipping = false;
    int lineNumber = 0;
    while (!text.empty() || lineNumber == 0) {
        ++lineNumber;
        const auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // Without a line end the rest of the text is the last line, and removing all of it ends
        // the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);

        // This runs before the check for control characters, so the contents of an unread section
        // cannot make the file fail.
        if (!unreadSections.empty()) {
            const auto plain = trimmed(withoutComment(raw));
            if (isUnreadHeader(plain)) {
                skipping = true;
                continue;
            }
            // Only a line with both brackets ends the skipping; a header with its "]" missing
            // inside an unread section is passed over like any other line there.
            if (skipping && !(plain.size() > 1 && plain.front() == '[' && plain.back() == ']'))
                continue;
            skipping = false;
        }

        // The raw line is checked, comments included, and the column refers to the line as it
        // stands in the file.
        if (const auto control = firstControlCharacter(raw); !control.empty())
            return fail(lineNumber,
                "control character " + control + " (no control character but tab is allowed)");

        const auto line = trimmed(withoutComment(raw));
        if (line.empty())
            continue;

        if (line.front() == '[') {
            // A line of just "[" also fails here, so the length taken below, size minus 2, cannot
            // go below zero.
            if (line.back() != ']')
                return fail(lineNumber, "a section name must end with \"]\"");
            const auto name = trimmed(line.substr(1, line.size() - 2));
            if (name.empty())
                return fail(lineNumber, "the section name is empty");
            const auto [earlier, added] = sectionLines.try_emplace(lookupKey(name), lineNumber);
            if (!added)
                return fail(lineNumber,
                    "section [" + std::string(name) + "] was already given on line "
                        + std::to_string(earlier->second));
            file.m_sections.push_back({std::string(name), lineNumber, {}});
            // Keys need to be unique only within their section, so the same key may return under
            // the next header.
            keyLines.clear();
            continue;
        }

        // The first "=" separates key and value, and later ones belong to the value: "Filter=a=b"
        // gives the key "Filter" and the value "a=b". Nothing after it is a valid, empty value.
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
        const auto [earlier, added] = keyLines.try_emplace(lookupKey(key), lineNumber);
        if (!added)
            return fail(lineNumber,
                "key \"" + std::string(key) + "\" was already given on line "
                    + std::to_string(earlier->second));
        file.m_sections.back().entries.push_back(
            {std::string(key), std::string(trimmed(line.substr(equals + 1))), lineNumber});
    }
    return file;
}

IniFile IniFile::load(const std::string& path, std::span<const std::string_view> unreadSections)
{
    IniFile file;
    auto fail = [&file](Status status, std::string why) {
        file.m_failure = Failure<Status> {status, std::move(why)};
        return file;
    };

    if (path.empty())
        return fail(Status::FileMissing, "no configuration file was given");
    const auto shown = "\"" + visibleText(path) + "\"";
    auto cannotRead = [&](int error) {
        return fail(Status::FileUnreadable, shown + " cannot be read: " + std::strerror(error));
    };
    auto notRegular = [&](mode_t mode) {
        return fail(
            Status::FileUnreadable, shown + " is " + kindOfFile(mode) + ", not a regular file");
    };
    auto tooLarge = [&]() {
        return fail(Status::FileUnreadable,
            shown + " is larger than " + std::to_string(maxFileBytes)
                + " bytes, too large for a configuration file");
    };

    // Looked at before opening, so that opening has no side effect on a device and cannot
    // wait for a FIFO's writer.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        // errno is saved at once, before another call can change it.
        const int error = errno;
        // ENOTDIR means that a part of the path before the last is not a folder, so the file
        // cannot exist either.
        if (error == ENOENT || error == ENOTDIR)
            return fail(Status::FileMissing, shown + " does not exist");
        return cannotRead(error);
    }
    if (!S_ISREG(info.st_mode))
        return notRegular(info.st_mode);
    if (std::uint64_t(info.st_size) > maxFileBytes)
        return tooLarge();

    // O_NONBLOCK: should the path be swapped for a FIFO after the check, open still returns,
    // and the check of what was opened refuses it.
    const OpenFile opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (opened.fd() < 0)
        return cannotRead(errno);
    // Type is checked again on the descriptor, which keeps referring to the opened file whatever
    // happens to the path.
    if (::fstat(opened.fd(), &info) != 0)
        return cannotRead(errno);
    if (!S_ISREG(info.st_mode))
        return notRegular(info.st_mode);

    // One byte more than allowed tells a file that grew since it was measured.
    std::string content(maxFileBytes + 1, '\0');
    std::size_t size = 0;
    // read may deliver less than asked for, so it is repeated until the end of the file or a full
    // buffer; a call interrupted by a signal is simply tried again.
    while (size < content.size()) {
        const ssize_t got = ::read(opened.fd(), content.data() + size, content.size() - size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return cannotRead(errno);
        }
        if (got == 0)
            break;
        size += std::size_t(got);
    }
    if (size > maxFileBytes)
        return tooLarge();
    // Cuts off the unused zero bytes, which parse would otherwise take for control characters.
    content.resize(size);

    // parse copies names and values into strings of their own, so the result does not refer to
    // content after the return.
    file = parse(content, unreadSections);
    if (file.m_failure)
        file.m_failure->reason = shown + ", " + file.m_failure->reason;
    return file;
}

} // namespace qel
