// libFuzzer target for the video configuration file: the INI reader and the interpretation of
// its settings must survive any text, and what they report must hang together.
#include "imaging/core/camera/VideoSettings.h"
#include "support/IniFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qel::IniFile ini = qel::IniFile::parse(text);
    const int lines = int(std::count(text.begin(), text.end(), '\n')) + 1;

    if (!ini.ok()) {
        // A refusal keeps nothing and says why.
        if (!ini.sections().empty() || ini.error().empty())
            std::abort();
        if (ini.status() == qel::IniFile::Status::SyntaxError
            && (ini.errorLine() < 1 || ini.errorLine() > lines))
            std::abort();
        return 0;
    }
    if (!ini.error().empty() || ini.errorLine() != 0)
        std::abort();
    int previousLine = 0;
    for (const qel::IniSection& section : ini.sections()) {
        // Sections and their settings come in file order, with names, each found by its name.
        if (section.name.empty() || section.line <= previousLine || section.line > lines
            || ini.find(section.name) != &section)
            std::abort();
        previousLine = section.line;
        for (const qel::IniEntry& entry : section.entries) {
            if (entry.key.empty() || entry.line <= previousLine || entry.line > lines
                || section.find(entry.key) != &entry)
                std::abort();
            previousLine = entry.line;
        }
    }

    const auto settings = qel::VideoSettings::from(ini, "/nonexistent/camera.ini");
    if (const auto* accepted = std::get_if<qel::VideoSettings>(&settings)) {
        if (accepted->source.empty() || accepted->width <= 0 || accepted->height <= 0)
            std::abort();
    }
    return 0;
}
