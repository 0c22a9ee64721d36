/*
 * Turns the program's arguments into a set of options, a request for help or the version, or a
 * usage error. Options with a value are looked up in a table of setters that write straight into
 * the options being built, while flags are handled apart and the rest is collected as inputs. Once
 * all arguments are read, the combinations are checked: first the batch mode is settled, then the
 * camera and size options are tested against it. The first error found ends the parsing, so a
 * caller gets either complete options or one message.
 */
#include "cli/CommandLine.h"

#include <charconv>
#include <functional>
#include <map>

namespace qel::cli {

// All four corners start at -1, outside any image, and stay there unless --process-area sets them;
// the help text gives the whole image as that default.
MeasureOptions::MeasureOptions()
{
    processArea.X1(-1);
    processArea.Y1(-1);
    processArea.X2(-1);
    processArea.Y2(-1);
}

namespace {

// A whole decimal number with an optional sign that fits a signed 32-bit integer.
std::optional<std::int32_t> wholeNumber(std::string_view text)
{
    // from_chars accepts a minus sign but no plus, so the plus is removed by hand. The second test
    // keeps "+-5" from passing as -5, and a lone "+" fails below as an empty number.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so "12px" would give 12 without
    // the check of `end`. A number out of range, such as 2147483648, comes back as an error.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Bytes: a whole decimal number above 0 with an optional K, M or G suffix (1024-based), that
// fits 64 bits.
std::optional<std::uint64_t> byteSize(std::string_view text)
{
    constexpr std::string_view suffixes = "KMG";
    unsigned shift = 0;
    // The position in "KMG" gives the shift: K is 10, M is 20 and G is 30 bits, so "2K" becomes 2
    // << 10 = 2048. Small letters are not suffixes and fail as digits do not follow.
    if (const auto at = suffixes.find(text.empty() ? '\0' : text.back()); at != suffixes.npos) {
        shift = 10 * unsigned(at + 1);
        text.remove_suffix(1);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The limit is shifted down instead of the value up, so an overflow is found before it
    // happens. A suffix alone leaves an empty text, and a sign is refused because the target is
    // unsigned.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0
        || value > (~std::uint64_t(0) >> shift))
        return std::nullopt;
    return value << shift;
}

// The value is quoted so that an empty one, or one with blanks, can be seen in the message.
std::string notANumber(const std::string& option, const std::string& value)
{
    return option + ": not a whole decimal number that fits 32 bits: '" + value + "'";
}

// --camera's companions make no sense without it; an image file and the file outputs no
// sense with it.
std::optional<std::string> cameraMisuse(
    const MeasureOptions& options, const std::vector<std::string>& positional)
{
    // Without a camera, only the two options that depend on it can be wrong; when both were given,
    // the message names --frames.
    if (!options.cameraConfigPath) {
        if (options.frames || options.intervalMs)
            return std::string(options.frames ? "--frames" : "--interval") + " needs --camera";
        return std::nullopt;
    }
    if (!positional.empty())
        return "--camera measures camera frames, not also the image file '" + positional.front()
            + "'";
    // These limits hold for frames reported one by one. With --summary the frames are a batch,
    // which has one particle table for all of them, and settleBatchMode has already dealt with
    // --overlay.
    if (!options.batch.summaryPath) {
        if (options.overlayPath)
            return "--overlay writes the file of one image file and does not go with --camera";
        // One table holds the particles of one image; the JSON takes a document per frame.
        if (options.particlesPath && options.frames.value_or(1) != 1)
            return "--particles writes the particles of one frame: it needs --frames 1 (or "
                   "--summary for a batch of frames)";
    }
    return std::nullopt;
}

// The size options that need another, and outputs that would share standard output, where two
// would mix into neither file.
std::optional<std::string> sizeOptionMisuse(const MeasureOptions& options)
{
    // Each of these two options changes something that another option creates, so on its own it
    // would have no effect; it is refused rather than ignored.
    if (options.sizes.edgeCorrection && !options.windowTouch)
        return std::string("--edge-correction weights the particles kept inside the window: it "
                           "needs --window-touch");
    if (options.sizes.scaleBar && !options.overlayPath)
        return std::string("--scale-bar draws on the overlay: it needs --overlay");
    // An output that was not given is an empty optional and never equals "-". The names are
    // collected in a fixed order, so with three on standard output the message names the first
    // two.
    std::vector<std::string> onStandardOutput;
    if (options.particlesPath == "-")
        onStandardOutput.push_back("--particles");
    if (options.overlayPath == "-")
        onStandardOutput.push_back("--overlay");
    if (options.sizes.jsonPath == "-")
        onStandardOutput.push_back("--json");
    if (onStandardOutput.size() > 1)
        return onStandardOutput[0] + " and " + onStandardOutput[1]
            + " cannot both write to standard output ('-')";
    return std::nullopt;
}

} // namespace

// Reads the arguments from left to right into `options` and `positional`, then checks what depends
// on several options together. Later values replace earlier ones, as the setters simply assign. No
// file is opened here for an image; the batch check may look on disk whether an input is a folder.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    MeasureOptions options;
    std::vector<std::string> positional;

    using Setter = std::function<std::optional<std::string>(
        const std::string& option, const std::string& value)>;
    // Makes a setter for a plain number. It holds a reference to a field of the local `options`,
    // so the table must not outlive this call. The field changes only when the value is valid.
    auto number = [](std::int32_t& target) -> Setter {
        return [&target](const std::string& option,
                   const std::string& value) -> std::optional<std::string> {
            const auto parsed = wholeNumber(value);
            if (!parsed)
                return notANumber(option, value);
            target = *parsed;
            return std::nullopt;
        };
    };
    // Like `number`, but with a lower bound, and for an optional field, which stays empty when the
    // option is not given. That lets cameraMisuse tell a missing --frames from --frames 1.
    auto atLeast = [](std::optional<std::int32_t>& target, std::int32_t low) -> Setter {
        return [&target, low](const std::string& option,
                   const std::string& value) -> std::optional<std::string> {
            const auto parsed = wholeNumber(value);
            if (!parsed)
                return notANumber(option, value);
            if (*parsed < low)
                return option + ": at least " + std::to_string(low) + ", not '" + value + "'";
            target = *parsed;
            return std::nullopt;
        };
    };
    // A setter returns the text of the usage error, or nothing when it took the value. A new
    // option with a value needs just an entry here, besides its line in the help text.
    std::map<std::string, Setter> valued {
        {"--threshold", number(options.threshold)},
        {"--divisions", number(options.divisions)},
        {"--min-area", number(options.minimumArea)},
        {"--max-area", number(options.maximumArea)},
        {"--object-color",
            [&](const std::string& option, const std::string& value) -> std::optional<std::string> {
                if (value != "black" && value != "white")
                    return option + ": 'black' or 'white', not '" + value + "'";
                options.whiteObjects = value == "white";
                return std::nullopt;
            }},
        {"--arrange",
            [&](const std::string& option, const std::string& value) -> std::optional<std::string> {
                const auto parsed = wholeNumber(value);
                // Text that is no number and a number outside 0 to 7 share one message, which
                // states the whole range.
                if (!parsed || *parsed < 0 || *parsed > 7)
                    return option + ": a numbering order from 0 to 7, not '" + value + "'";
                options.arrange = *parsed;
                return std::nullopt;
            }},
        {"--process-area",
            [&](const std::string& option, const std::string& value) -> std::optional<std::string> {
                // The corners are gathered here first, so a value that is wrong in its last part
                // leaves the process area as it was.
                std::int32_t corners[4] {};
                std::size_t start = 0;
                for (int i = 0; i < 4; ++i) {
                    const std::size_t comma = value.find(',', start);
                    // A comma must follow the first three numbers and must not follow the fourth.
                    // "1,2,3" fails at i = 2, where the comma is missing, and "1,2,3,4,5" fails at
                    // i = 3, where there is one too many.
                    if ((comma == std::string::npos) != (i == 3))
                        return option + ": four whole numbers X1,Y1,X2,Y2, not '" + value + "'";
                    const auto parsed = wholeNumber(std::string_view(value).substr(
                        start, comma == std::string::npos ? std::string::npos : comma - start));
                    if (!parsed)
                        return option + ": four whole numbers X1,Y1,X2,Y2, not '" + value + "'";
                    corners[i] = *parsed;
                    // After the fourth number `comma` is npos and this sum wraps to 0, which does
                    // no harm since the loop ends there.
                    start = comma + 1;
                }
                options.processArea.X1(corners[0]);
                options.processArea.Y1(corners[1]);
                options.processArea.X2(corners[2]);
                options.processArea.Y2(corners[3]);
                return std::nullopt;
            }},
        {"--memory-limit",
            [&](const std::string& option, const std::string& value) -> std::optional<std::string> {
                const auto parsed = byteSize(value);
                if (!parsed)
                    return option + ": a size in bytes above 0, with an optional K, M or G, not '"
                        + value + "'";
                options.memoryLimit = *parsed;
                return std::nullopt;
            }},
        {"--particles",
            [&](const std::string& option, const std::string& value) -> std::optional<std::string> {
                // An empty value can arrive as "--particles=" or as an empty argument. It is
                // refused here, while "-" passes and stands for standard output.
                if (value.empty())
                    return option + ": a file name is needed";
                options.particlesPath = value;
                return std::nullopt;
            }},
        {"--overlay",
            [&](const std::string& option, const std::string& value) -> std::optional<std::string> {
                if (value.empty())
                    return option + ": a file name is needed";
                options.overlayPath = value;
                return std::nullopt;
            }},
        {"--camera",
            [&](const std::string& option, const std::string& value) -> std::optional<std::string> {
                if (value.empty())
                    return option + ": a video configuration file is needed";
                options.cameraConfigPath = value;
                return std::nullopt;
            }},
        {"--frames", atLeast(options.frames, 1)},
        {"--interval", atLeast(options.intervalMs, 0)},
    };
    // merge moves over the entries whose names are not in the table yet, so on a clash the setter
    // defined above would stay in force.
    valued.merge(sizeValueOptions(options.sizes));

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Everything after "--" is an input, even when it starts with a dash, which makes a file
        // named "-x.bmp" reachable.
        if (argument == "--") {
            positional.insert(
                positional.end(), arguments.begin() + std::ptrdiff_t(i) + 1, arguments.end());
            break;
        }
        // Help and version end the parsing where they stand: an error further left is reported
        // first, and whatever follows is not looked at.
        if (argument == "--help" || argument == "-h")
            return ShowHelp {};
        if (argument == "--version")
            return ShowVersion {};
        // Flags are compared as whole arguments, so "--pool" is taken here while "--pool=1" falls
        // through to the message that it takes no value.
        if (argument == "--window-touch" || isBatchFlag(argument)) {
            options.given.insert(argument);
            if (argument == "--window-touch")
                options.windowTouch = true;
            else
                setBatchFlag(options.batch, argument);
            continue;
        }
        if (setSizeFlag(argument, options.sizes))
            continue;
        // A single "-" is too short to be an option and goes to the inputs, where it stands for a
        // list on standard input.
        if (argument.size() > 1 && argument.front() == '-') {
            // The split is at the first equals sign, so "--json=a=b" names the file "a=b". Without
            // one, `equals` is npos and substr returns the whole argument.
            const std::size_t equals = argument.find('=');
            const std::string option = argument.substr(0, equals);
            const auto setter = valued.find(option);
            const bool batchOption = isBatchValuedOption(option);
            if (setter == valued.end() && !batchOption) {
                // The flags without a value were handled above, so a flag that arrives here was
                // written with "=". It gets its own message instead of being called unknown.
                const bool flag = option == "--window-touch" || option == "--help" || option == "-h"
                    || option == "--version" || isSizeFlag(option) || isBatchFlag(option);
                return UsageError {
                    flag ? option + " takes no value" : "unknown option '" + option + "'"};
            }
            std::string value;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken as it is, even with a leading dash, so that
                // "--threshold -5" and "--json -" work. Advancing `i` keeps it from being read
                // again as an option or input.
                value = arguments[++i];
            } else {
                return UsageError {option + ": a value is needed"};
            }
            // The batch's options are not in the table, so `setter` may be its end here and must
            // be followed only when `batchOption` is false.
            auto error = batchOption ? setBatchOption(options.batch, option, value)
                                     : setter->second(option, value);
            if (error)
                return UsageError {*error};
            // The name is recorded without its value and only after the value was accepted.
            options.given.insert(option);
            continue;
        }
        positional.push_back(argument);
    }

    // settleBatchMode needs the inputs and must run first: it decides isBatch and may fill in the
    // summary path, and the checks and returns below read both.
    options.batch.inputs = positional;
    if (auto misuse = settleBatchMode(options.batch, options.cameraConfigPath.has_value(),
            options.overlayPath.has_value(), options.particlesPath, options.sizes.jsonPath))
        return UsageError {*misuse};
    if (auto misuse = cameraMisuse(options, positional))
        return UsageError {*misuse};
    if (auto misuse = sizeOptionMisuse(options))
        return UsageError {*misuse};
    // A camera run or a batch needs no single image path, so both leave before the checks on the
    // number of inputs.
    if (options.cameraConfigPath || options.batch.isBatch)
        return options;
    // This must precede the next check, which would otherwise demand an image from a run that just
    // saves a recipe.
    if (positional.empty() && options.batch.saveRecipePath)
        return options; // only the recipe is written
    if (positional.empty())
        return UsageError {"an image file (or --camera FILE.ini) is needed"};
    if (positional.size() > 1)
        return UsageError {"one image file only, not also '" + positional[1] + "'"};
    options.imagePath = positional.front();
    return options;
}

// The values in parentheses are the defaults, written out by hand, so a changed default has to be
// changed here too. The batch's options are inserted from batchHelpText between the measurement's
// options and --help.
std::string helpText()
{
    return "Usage: qelmeasure [OPTIONS] IMAGE.bmp\n"
           "       qelmeasure [OPTIONS] INPUT... (a batch, see below)\n"
           "       qelmeasure [OPTIONS] --camera FILE.ini [--frames N] [--interval MS]\n"
           "Measures the particle size distribution of an 8-bit grey (or two-level) bitmap,\n"
           "or a grey 8/16-bit PNG or TIFF (16-bit: --threshold reads 0..65535),\n"
           "and prints the report of the workstation's Execute, CR LF line ends included.\n"
           "With --camera, opens the camera of a video configuration file as the workstation\n"
           "does, grabs N frames (1) MS milliseconds apart (0) and prints a report for each.\n"
           "\n"
           "  --threshold N            binarization threshold, clamped to 0..255 (128)\n"
           "  --divisions N            number of area classes, at least 2 (20)\n"
           "  --min-area N             smallest area kept, pixels (5)\n"
           "  --max-area N             largest area kept, pixels (300)\n"
           "  --object-color black|white  colour of the particles (black)\n"
           "  --arrange N              numbering order 0 to 7 (0: rows top to bottom, left to "
           "right)\n"
           "  --window-touch           leave out particles that touch the process area's border\n"
           "  --process-area X1,Y1,X2,Y2  analyse only this rectangle (the whole image)\n"
           "  --particles FILE.csv     write the kept particles as CSV (RFC 4180)\n"
           "  --overlay FILE.png       write the two-level image with the process area in red\n"
           "                           and the kept particles in blue\n"
           "  --json FILE.json         write the measurement and its size distribution as JSON\n"
           "                           (with --camera: a document per frame, one per line)\n"
           "                           (FILE '-': standard output, which then holds only that\n"
           "                           output; a FIFO or device is written as a stream; a\n"
           "                           regular file is replaced only when the whole run succeeds)\n"
           "  --scale UM_PER_PX        sizes in micrometres at this scale (wins over\n"
           "                           --calibration)\n"
           "  --calibration FILE.ini   the scale of this file's [Calibration] section (with\n"
           "                           --camera: that of the camera's file, unless given)\n"
           "  --geometric-classes RATIO,LOWER,UPPER  the JSON's classes of ECD, in the units\n"
           "                           of the sizes (1.4142135623731,1 up to the largest)\n"
           "  --fill-holes             measure each particle with its holes filled\n"
           "  --edge-correction        with --window-touch: weight the particles for the edge\n"
           "  --scale-bar              with --overlay: a scale bar in its lower right corner, in\n"
           "                           micrometres with a scale in force, else in pixels\n"
           "                           (Miles-Lantuejoul) in the size distribution\n"
           "                           (without a scale, every size is in pixels)\n"
           "  --camera FILE.ini        measure frames of this camera instead of an image file\n"
           "  --frames N               with --camera: number of frames, at least 1 (1)\n"
           "  --interval MS            with --camera: milliseconds between two frames (0)\n"
           "  --memory-limit SIZE      the most memory the analysis may take, bytes or with K,\n"
           "                           M or G (1024-based); beyond it the measurement fails\n"
           "                           (what the machine has available)\n"
        + batchHelpText()
        + "  --help                   show this help\n"
          "  --version                show the version\n"
          "\n"
          "Numbers are whole decimal numbers, those of --scale and --geometric-classes\n"
          "decimal with a point. A malformed calibration is an error naming its file and line.\n"
          "Exit status: 0 success, 1 the measurement, a file or the camera failed (the message\n"
          "on standard error), 2 a usage error.\n";
}

// Adds the program's name in front and the hint at the end, so the texts in UsageError carry
// neither a prefix nor a line break.
std::string usageMessage(const std::string& text)
{
    return "qelmeasure: " + text + "\nTry 'qelmeasure --help'.\n";
}

} // namespace qel::cli
