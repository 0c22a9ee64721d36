// qelmeasure [OPTIONS] IMAGE.bmp | --camera FILE.ini: the workstation's measurement from the
// command line.
#include "cli/BatchRun.h"
#include "cli/CommandLine.h"
#include "cli/MeasureCameraFrames.h"
#include "cli/MeasureImageFile.h"
#include "cli/RecipeOptions.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

// Text that standard output cannot take (a full disk, a closed file) is a failure, not a success.
int printed(const std::string& text)
{
    std::cout << text << std::flush;
    if (std::cout)
        return qel::cli::exitSuccess;
    std::cerr << "qelmeasure: writing to standard output went wrong\n";
    return qel::cli::exitFailure;
}

// The run the options ask for, after the recipe.
int measure(const qel::cli::MeasureOptions& options)
{
    using namespace qel::cli;
    if (options.cameraConfigPath && options.batch.isBatch)
        return runCameraBatch(options, std::cout, std::cerr);
    if (options.cameraConfigPath)
        return measureCameraFrames(options, std::cout, std::cerr);
    if (options.batch.isBatch)
        return runBatch(options, std::cin, std::cout, std::cerr);
    if (options.imagePath.empty())
        return exitSuccess; // --save-recipe alone
    // Nothing is left to do after a file's measurement: the process ends without freeing it.
    return measureImageFile(options, std::cout, std::cerr, [](int status) {
        std::fflush(nullptr);
        std::_Exit(status);
    });
}

} // namespace

int main(int argc, char** argv)
{
    using namespace qel::cli;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return std::visit(
        [](const auto& parsed) -> int {
            using Parsed = std::decay_t<decltype(parsed)>;
            if constexpr (std::is_same_v<Parsed, ShowHelp>) {
                return printed(helpText());
            } else if constexpr (std::is_same_v<Parsed, ShowVersion>) {
                return printed("qelmeasure " QEL_VERSION "\n");
            } else if constexpr (std::is_same_v<Parsed, UsageError>) {
                std::cerr << usageMessage(parsed.text);
                return exitUsage;
            } else {
                try {
                    MeasureOptions options = parsed;
                    if (auto failure = applyRecipeFile(options)) {
                        std::cerr << *failure << '\n';
                        return exitFailure;
                    }
                    if (auto failure = saveRecipeFile(options, std::cout)) {
                        std::cerr << *failure << '\n';
                        return exitFailure;
                    }
                    return measure(options);
                } catch (const std::exception& failure) {
                    std::cerr << "qelmeasure: " << failure.what() << '\n';
                    return exitFailure;
                }
            }
        },
        parseCommandLine(arguments));
}
