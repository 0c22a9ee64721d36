#pragma once

#include <cstdint>

namespace qel {

// The codes that BmpFileAccess::GetLastError reports. 0 is success; every failure has its
// own negative value. The values are stable: operators quote them, so never renumber.
enum class BmpError : std::int32_t {
    Success = 0,

    // Loading (some also while saving, as noted)
    FileNotFound = -1, // the file, a folder on its path or a link's target does not exist, or
                       // the path runs into a symbolic link loop
    PermissionDenied = -2, // the system refused access (load: reading the file; save: writing
                           // into the folder, an existing file this process may not open for
                           // writing, a read-only file system)
    NotRegularFile = -3, // a folder, FIFO, device or socket (load), or an existing target that
                         // is a FIFO, device or socket (save); never opened for reading
    NotBitmap = -4, // no "BM" signature, or fewer than 18 bytes (a file header and the size
                    // of an info header): PNG, text, empty files
    Truncated = -5, // the file ends before the end of the headers, the palette or the pixel
                    // rows that the headers declare (including the final row's padding)
    CorruptHeader = -6, // a header field out of range: info header size, planes, bit count,
                        // width <= 0, height 0, unknown compression, more than 256 palette
                        // entries, a pixel offset inside the headers or the palette
    PaletteIndexOutOfRange = -7, // a pixel's index is not below the palette's entry count
    UnsupportedVariant = -8, // a valid variant this codec does not decode: RLE4/RLE8/RLE24,
                             // bit fields (16 and 32 bit), 16 and 64 bits per pixel, embedded
                             // JPEG or PNG, OS/2 Huffman
    TooLarge = -9, // width or height above maxBmpSide (load and save)
    OutOfMemory = -10, // the pixels could not be allocated (load and save)
    ReadFailed = -11, // the system reported an input error while reading

    // Both
    NoFilePath = -12, // FilePath is empty

    // Saving
    EmptyImage = -13, // the image has no pixels (width or height 0): nothing is written
    FolderNotFound = -14, // the target's folder does not exist (or is not a folder)
    TargetIsFolder = -15, // the path names an existing folder
    DiskFull = -16, // no space left, quota exhausted or the file size limit reached
    WriteFailed = -17, // any other failure while writing, syncing or renaming
};

// A short English description of a code ("the file ends before its pixel data").
const char* bmpErrorText(BmpError error);

// The largest width and height the bitmap codec reads or writes, in pixels. At 32 bits per
// pixel a 16384 x 16384 image takes 1 GiB, the most a workstation should be asked for.
inline constexpr std::int32_t maxBmpSide = 16384;

} // namespace qel
