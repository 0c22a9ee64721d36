// libFuzzer target for qelmeasure's command line: any argument vector (the input cut at NUL
// bytes) is parsed into options, help, the version or a usage error, never anything else, and
// the options it gives stay within their documented ranges.
#include "cli/CommandLine.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back(char(data[i]));
    }

    const qel::cli::ParsedCommandLine parsed = qel::cli::parseCommandLine(arguments);
    if (const auto* error = std::get_if<qel::cli::UsageError>(&parsed)) {
        if (error->text.empty())
            std::abort();
    } else if (const auto* options = std::get_if<qel::cli::MeasureOptions>(&parsed)) {
        if (options->arrange < 0 || options->arrange > 7
            || (options->particlesPath && options->particlesPath->empty())
            || (options->overlayPath && options->overlayPath->empty()))
            std::abort();
    }
    return 0;
}
