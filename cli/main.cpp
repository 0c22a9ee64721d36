// qelmeasure [OPTIONS] IMAGE.bmp: the workstation's measurement from the command line.
#include "cli/CommandLine.h"
#include "cli/MeasureImageFile.h"

#include <iostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

int main(int argc, char** argv)
{
    using namespace qel::cli;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return std::visit(
        [](const auto& parsed) -> int {
            using Parsed = std::decay_t<decltype(parsed)>;
            if constexpr (std::is_same_v<Parsed, ShowHelp>) {
                std::cout << helpText();
                return exitSuccess;
            } else if constexpr (std::is_same_v<Parsed, ShowVersion>) {
                std::cout << "qelmeasure " QEL_VERSION "\n";
                return exitSuccess;
            } else if constexpr (std::is_same_v<Parsed, UsageError>) {
                std::cerr << "qelmeasure: " << parsed.text << "\nTry 'qelmeasure --help'.\n";
                return exitUsage;
            } else {
                try {
                    return measureImageFile(parsed, std::cout, std::cerr);
                } catch (const std::exception& failure) {
                    std::cerr << "qelmeasure: " << failure.what() << '\n';
                    return exitFailure;
                }
            }
        },
        parseCommandLine(arguments));
}
