#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel {

// How a scale was obtained.
enum class CalibrationMethod {
    Entered, // typed in by the operator
    Measured, // a line of known length drawn on an image of a reference
};

// The scale of an image in micrometres per pixel (square pixels), with its provenance. It
// belongs to the camera and lens, and lives in the [Calibration] section of the video
// configuration file or of a calibration file (a file with only that section):
//
//     [Calibration]
//     MicrometresPerPixel=0.65
//     Method=measured        ; entered | measured
//     Reference=Stage micrometer, certificate 1234
//     Date=2026-12-24
//
// Keys are matched case-insensitively, values are trimmed of blanks, comments are as in the
// rest of the file (";" or "#" at the start of a line or after a blank).
struct Calibration {
    double micrometresPerPixel = 0; // finite, > 0
    CalibrationMethod method = CalibrationMethod::Entered;
    std::string reference; // free text on one line, may be empty
    std::string date; // YYYY-MM-DD (a real calendar date), or empty when not known
    friend bool operator==(const Calibration&, const Calibration&) = default;
};

// "entered" or "measured".
std::string_view methodName(CalibrationMethod method);

// Why a calibration cannot be stored as it is, or nothing: a scale that is not finite and
// positive, a date that is not YYYY-MM-DD, a reference with a line break, with blanks at
// either end, or with a ";" or "#" that would read back as a comment.
std::optional<std::string> calibrationProblem(const Calibration& calibration);

// A malformed [Calibration] section: the 1-based line, and the reason.
struct CalibrationError {
    int line = 0;
    std::string reason;
    // "\"FILE\", line N: reason", for the operator.
    std::string describe(std::string_view path) const;
};

// What reading the [Calibration] section of a configuration file's text found.
struct CalibrationReading {
    std::optional<Calibration> calibration; // set when the section is there and well formed
    std::optional<CalibrationError> error; // set when it is there and malformed
};

// Reads the [Calibration] section of a configuration file's text (the other sections are not
// looked at, so their mistakes are their readers' business). No section: neither a calibration
// nor an error. The section is malformed (the error names its line) when it is given twice,
// when a line in it is neither a Key=Value setting nor a comment, when its header lacks its
// "]", when a key is unknown or given twice, when MicrometresPerPixel is missing (the error
// names the section's line) or is not a finite number greater than 0 written with a point,
// when Method is neither "entered" nor "measured", or when Date is not a calendar date as
// YYYY-MM-DD. Of several mistakes the one on the earliest line is reported, a missing
// MicrometresPerPixel only when there is no other. Method defaults to "entered", Reference and
// Date to empty. A UTF-8 byte order mark at the start is skipped; lines may end in LF or CR LF.
CalibrationReading readCalibration(std::string_view text);

// The text of a configuration file with `calibration` written into its [Calibration] section,
// everything else byte for byte as it was: each of the four settings already in the section
// gets its new value in place (the key as written and a comment after the value stay);
// missing ones are added after the section's last setting; without a section, one is added at
// the end of the file. New lines end like the file's first line (CR LF or LF). The caller
// saves the text safely. Throws std::invalid_argument when calibrationProblem finds one.
std::string withCalibration(std::string_view text, const Calibration& calibration);

} // namespace qel
