/*
 * Stores the batch options one at a time, then decides whether the command line as a whole is a
 * batch. The two predicates tell which option names belong here and whether a value follows; the
 * matching setter then fills BatchOptions. settleBatchMode has to come after all inputs and
 * options are stored, because it judges their combination and fills in the default summary. Where
 * an optional string is returned, it holds the error text, and an empty optional means success.
 */
#include "cli/BatchOptions.h"

#include <charconv>
#include <sys/stat.h>

namespace qel::cli {

namespace {

bool isFolder(const std::string& path)
{
    // stat follows links, so a link to a folder counts as a folder; a path that cannot be examined
    // does not.
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// On an empty value the target keeps what it held; otherwise a repeated option replaces the
// earlier value.
std::optional<std::string> nonEmpty(
    std::optional<std::string>& target, const std::string& option, const std::string& value)
{
    if (value.empty())
        return option + ": a file name is needed";
    target = value;
    return std::nullopt;
}

} // namespace

bool isBatchFlag(const std::string& option)
{
    return option == "--recursive" || option == "--pool";
}

// Call it only with a name isBatchFlag accepts: any name other than --recursive sets pool.
void setBatchFlag(BatchOptions& options, const std::string& option)
{
    (option == "--recursive" ? options.recursive : options.pool) = true;
}

bool isBatchValuedOption(const std::string& option)
{
    for (const char* name : {"--summary", "--overlay-dir", "--jobs", "--recipe", "--save-recipe"}) {
        if (option == name)
            return true;
    }
    return false;
}

// Call it only with a name isBatchValuedOption accepts: a name that matches none of the tests
// below has its value read as the number for --jobs.
std::optional<std::string> setBatchOption(
    BatchOptions& options, const std::string& option, const std::string& value)
{
    if (option == "--summary")
        return nonEmpty(options.summaryPath, option, value);
    if (option == "--recipe")
        return nonEmpty(options.recipePath, option, value);
    if (option == "--save-recipe")
        return nonEmpty(options.saveRecipePath, option, value);
    if (option == "--overlay-dir") {
        if (value.empty() || value == "-")
            return option + ": a folder is needed";
        options.overlayFolder = value;
        return std::nullopt;
    }
    // --jobs
    std::int32_t jobs = 0;
    // from_chars skips no leading space and takes no plus sign, and it stops at the first
    // character that is not a digit. Comparing end with the end of the value therefore refuses
    // "4x", while "0" parses but fails the lower bound, and a number too large for 32 bits comes
    // back as an error.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || jobs < 1)
        return option + ": a whole number of images at once, at least 1, not '" + value + "'";
    options.jobs = jobs;
    return std::nullopt;
}

std::optional<std::string> settleBatchMode(BatchOptions& options, bool camera, bool overlay,
    const std::optional<std::string>& particlesPath, const std::optional<std::string>& jsonPath)
{
    // A single input can still make a batch: the loop only ever turns the flag on, for "-" or an
    // existing folder.
    options.isBatch = options.inputs.size() > 1 || options.summaryPath.has_value();
    for (const std::string& input : options.inputs)
        options.isBatch |= input == "-" || isFolder(input);
    if (!options.isBatch) {
        // Just the first option found in this order is named, so --pool with --jobs 4 on one image
        // complains about --pool.
        const char* batchOnly = options.pool ? "--pool"
            : options.jobs                   ? "--jobs"
            : options.overlayFolder          ? "--overlay-dir"
            : options.recursive              ? "--recursive"
                                             : nullptr;
        if (batchOnly)
            return std::string(batchOnly) + " goes with a batch (several inputs, a folder, '-' or "
                + (camera ? "--summary with --camera)" : "--summary)");
        return std::nullopt;
    }
    if (overlay)
        return "--overlay writes the overlay of one image: a batch takes --overlay-dir FOLDER";
    if (camera && options.overlayFolder)
        return "--overlay-dir names the overlays after image files and does not go with --camera";
    // Filled in before the outputs are counted, so that --particles - without --summary is refused
    // as a clash. A single image has already returned above and keeps its summary path unset.
    if (!options.summaryPath)
        options.summaryPath = "-";
    std::vector<std::string> onStandardOutput;
    if (*options.summaryPath == "-")
        onStandardOutput.push_back("--summary");
    // An unset optional compares unequal to "-", so an option that was not given is not counted.
    if (particlesPath == "-")
        onStandardOutput.push_back("--particles");
    if (jsonPath == "-")
        onStandardOutput.push_back("--json");
    // One output may use the stream. With all three on it, the message names the first two,
    // --summary and --particles.
    if (onStandardOutput.size() > 1)
        return onStandardOutput[0] + " and " + onStandardOutput[1]
            + " cannot both write to standard output ('-'; --summary goes there unless it is "
              "given)";
    return std::nullopt;
}

// The text ends with the heading "Other:", so whatever is printed next appears under it.
std::string batchHelpText()
{
    return "Batch (several inputs, a folder, '-' or --summary; one row per image):\n"
           "  INPUT...                 image files (BMP, grey 8/16-bit PNG or TIFF), folders\n"
           "                           (their *.bmp, *.png, *.tif, *.tiff) and '-' (a list of\n"
           "                           paths on standard input, one per line); taken in the\n"
           "                           byte order of their paths\n"
           "  --recursive              take the folders' subfolders too\n"
           "  --summary FILE.csv       the summary, one row per image ('-': standard output,\n"
           "                           the default in a batch)\n"
           "  --particles FILE.csv     in a batch: every image's particles, first column 'file'\n"
           "  --json FILE              in a batch: one JSON document per image (JSON Lines)\n"
           "  --overlay-dir FOLDER     one overlay PNG per image, named after it\n"
           "  --pool                   a last row (and JSON document) file=POOLED over every\n"
           "                           particle of the batch\n"
           "  --jobs N                 images measured at once, one thread each (the hardware\n"
           "                           threads); --memory-limit is shared between them\n"
           "  --camera FILE.ini --frames N --summary FILE  a batch of N camera frames\n"
           "Recipe (an INI file):\n"
           "  --recipe FILE.ini        start from the settings of its [Measurement] section;\n"
           "                           options on the command line override them\n"
           "  --save-recipe FILE.ini   write the settings in force (no image needed)\n"
           "Other:\n";
}

} // namespace qel::cli
