/*
 * Turns a batch's inputs into one flat, sorted list of path strings. Each input, or each line read
 * for "-", goes through addInput, which keeps the path as it stands or walks the folder with
 * addImagesOf. All of them append to the same vector, so the order of the inputs does not survive
 * the final sort, and a file reached twice stays in the list twice.
 */
#include "cli/BatchInputs.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <istream>
#include <string_view>
#include <system_error>

namespace qel::cli {

namespace {

namespace fs = std::filesystem;

bool hasImageSuffix(const std::string& name)
{
    std::string lower;
    // Folds ASCII letters only, so the match does not depend on the locale: "A.TIFF" becomes
    // "a.tiff".
    for (const char c : name)
        lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    constexpr std::array<std::string_view, 4> suffixes {".bmp", ".png", ".tif", ".tiff"};
    return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
        return lower.size() >= suffix.size()
            && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
}

template <typename Iterator> void addImagesOf(Iterator entries, std::vector<std::string>& paths)
{
    std::error_code ignored;
    for (auto end = Iterator(); entries != end; entries.increment(ignored)) {
        const fs::directory_entry& entry = *entries;
        // The name is tested first, so the file type is asked for only when the suffix fits.
        if (hasImageSuffix(entry.path().filename().string()) && entry.is_regular_file(ignored))
            paths.push_back(entry.path().string());
        if (ignored)
            break;
    }
}

void addInput(const std::string& input, bool recursive, std::vector<std::string>& paths)
{
    std::error_code failed;
    if (!fs::is_directory(input, failed)) {
        paths.push_back(input);
        return;
    }
    if (recursive) {
        fs::recursive_directory_iterator entries(
            input, fs::directory_options::skip_permission_denied, failed);
        if (!failed)
            addImagesOf(std::move(entries), paths);
    } else {
        fs::directory_iterator entries(input, failed);
        if (!failed)
            addImagesOf(std::move(entries), paths);
    }
}

} // namespace

std::vector<std::string> batchImagePaths(
    const std::vector<std::string>& inputs, bool recursive, std::istream& in)
{
    std::vector<std::string> paths;
    for (const std::string& input : inputs) {
        if (input != "-") {
            addInput(input, recursive, paths);
            continue;
        }
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // A listed line goes to addInput and not back through the "-" test, so a line "-" is
            // taken as a file of that name and does not read the stream again.
            if (line.find_first_not_of(" \t\r\f\v") != std::string::npos)
                addInput(line, recursive, paths);
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace qel::cli
