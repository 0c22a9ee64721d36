#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qel::cli {

// The images of a batch's inputs, in the byte order of their full paths: a folder gives its
// regular files named *.bmp, *.png, *.tif or *.tiff (any case; links followed to files, not
// into folders), with its subfolders' when `recursive`; "-" gives the paths listed on `in`,
// one per line (LF or CR LF; blank lines skipped), each taken as an input itself (so a listed
// folder gives its images); anything else is taken as an image file, so that a missing one
// gets its error row. A folder that cannot be listed gives nothing.
std::vector<std::string> batchImagePaths(
    const std::vector<std::string>& inputs, bool recursive, std::istream& in);

} // namespace qel::cli
