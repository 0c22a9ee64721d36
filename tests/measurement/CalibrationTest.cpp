/*
 * Checks how the [Calibration] section of a configuration text is read by readCalibration and
 * written by withCalibration. A reading holds a calibration, an error with its line, or neither
 * when the section is absent. Writing must change only that section, and the round-trip test joins
 * both directions by reading back what was written into several kinds of text. Values that could
 * not survive such a trip must be refused before writing.
 */
#include "measurement/Calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string>

namespace qel {
namespace {

// Mixes the forms a reader has to accept: blanks around the equals sign, a comment after a value,
// keys in either case and other sections on both sides. The # in the reference has no blank before
// it, so it belongs to the value, while " ; 10x objective" is a comment.
const std::string videoFile = "; The camera of the left bench\n"
                              "[Video]\n"
                              "Source=v4l2src\n"
                              "Width=640   ; the sensor's full width\n"
                              "\n"
                              "[Calibration]\n"
                              "; measured on the stage micrometer\n"
                              "MicrometresPerPixel = 0.65 ; 10x objective\n"
                              "method=Measured\n"
                              "Reference=Stage micrometer no. 1, cert.#4711\n"
                              "Date=2024-02-29\n"
                              "\n"
                              "[Source]\n"
                              "device=/dev/video0\n";

TEST(ReadCalibrationTest, ReadsTheSectionOfAVideoConfigurationFile)
{
    const CalibrationReading reading = readCalibration(videoFile);
    // The streamed reason is evaluated only when the assertion fails, so an empty error is not
    // dereferenced.
    ASSERT_FALSE(reading.error.has_value()) << reading.error->reason;
    ASSERT_TRUE(reading.calibration.has_value());
    EXPECT_EQ(*reading.calibration,
        (Calibration {0.65, CalibrationMethod::Measured, "Stage micrometer no. 1, cert.#4711",
            "2024-02-29"}));
}

TEST(ReadCalibrationTest, DefaultsMethodReferenceAndDate)
{
    // The first three bytes are the UTF-8 byte order mark, which must not hide the section header
    // behind it. The lower-case names and CR LF line ends must be accepted too.
    const CalibrationReading reading
        = readCalibration("\xEF\xBB\xBF[calibration]\r\nmicrometresperpixel=2.5\r\n");
    ASSERT_TRUE(reading.calibration.has_value());
    EXPECT_EQ(*reading.calibration, (Calibration {2.5, CalibrationMethod::Entered, "", ""}));
}

TEST(ReadCalibrationTest, NoSectionIsNoScaleAndNoError)
{
    // The other sections are their own readers' business, mistakes included.
    const CalibrationReading reading = readCalibration("[Video]\nthis is no setting\n[Source\n");
    // Both parts are empty here, so a caller has to look at error to tell a text without a scale
    // from one with a mistake in it.
    EXPECT_FALSE(reading.calibration.has_value());
    EXPECT_FALSE(reading.error.has_value());
    EXPECT_FALSE(readCalibration("").calibration.has_value());
}

// line counts from 1. reasonStart is only the beginning of the message, so a short one such as
// "Date" fixes which setting is blamed and leaves the wording open.
struct MalformedCase {
    const char* name;
    std::string text;
    int line;
    std::string reasonStart;
    friend void PrintTo(const MalformedCase& row, std::ostream* os) { *os << row.name; }
};

class MalformedCalibrationTest : public ::testing::TestWithParam<MalformedCase> { };

TEST_P(MalformedCalibrationTest, NamesTheLineAndLeavesTheScaleUnset)
{
    const MalformedCase& row = GetParam();
    const CalibrationReading reading = readCalibration(row.text);
    EXPECT_FALSE(reading.calibration.has_value());
    ASSERT_TRUE(reading.error.has_value());
    EXPECT_EQ(reading.error->line, row.line);
    // Taking a prefix from position 0 cannot throw, so a message shorter than expected simply
    // compares unequal.
    EXPECT_EQ(reading.error->reason.substr(0, row.reasonStart.size()), row.reasonStart)
        << reading.error->reason;
}

const std::string head = "[Video]\nSource=videotestsrc\n[Calibration]\n"; // lines 1 to 3

INSTANTIATE_TEST_SUITE_P(Cases, MalformedCalibrationTest,
    ::testing::Values(MalformedCase {"NotASetting", head + "MicrometresPerPixel=1\njust words\n", 5,
                          "expected a Key=Value setting, found \"just words\""},
        MalformedCase {
            "UnknownKey", head + "MicronsPerPixel=1\n", 4, "unknown setting \"MicronsPerPixel\""},
        MalformedCase {"KeyTwice", head + "MicrometresPerPixel=1\nMICROMETRESPERPIXEL=2\n", 5,
            "setting \"MICROMETRESPERPIXEL\" was already given on line 4"},
        MalformedCase {"NoScale", head + "Method=entered\n", 3,
            "[Calibration] has no MicrometresPerPixel setting"},
        MalformedCase {"CommaDecimal", head + "MicrometresPerPixel=0,65\n", 4,
            "MicrometresPerPixel must be a number greater than 0"},
        MalformedCase {"ZeroScale", head + "MicrometresPerPixel=0\n", 4, "MicrometresPerPixel"},
        MalformedCase {
            "NegativeScale", head + "MicrometresPerPixel=-1\n", 4, "MicrometresPerPixel"},
        MalformedCase {
            "InfiniteScale", head + "MicrometresPerPixel=inf\n", 4, "MicrometresPerPixel"},
        MalformedCase {
            "ScaleWithUnit", head + "MicrometresPerPixel=0.5um\n", 4, "MicrometresPerPixel"},
        MalformedCase {"EmptyScale", head + "MicrometresPerPixel=\n", 4, "MicrometresPerPixel"},
        MalformedCase {"UnknownMethod", head + "MicrometresPerPixel=1\nMethod=guessed\n", 5,
            "Method must be \"entered\" or \"measured\", found \"guessed\""},
        MalformedCase {"NoSuchDay", head + "MicrometresPerPixel=1\nDate=2026-02-29\n", 5,
            "Date must be a calendar date as YYYY-MM-DD"},
        MalformedCase {"ShortDate", head + "MicrometresPerPixel=1\nDate=2026-2-3\n", 5, "Date"},
        MalformedCase {"DayFirst", head + "MicrometresPerPixel=1\nDate=24.12.2026\n", 5, "Date"},
        MalformedCase {"SectionTwice",
            head + "MicrometresPerPixel=1\n[Source]\n[CALIBRATION]\nMicrometresPerPixel=2\n", 6,
            "section [Calibration] was already given on line 3"},
        MalformedCase {"UnclosedHeader", "[Video]\n[Calibration\nMicrometresPerPixel=1\n", 2,
            "a section name must end with \"]\""},
        // Of two mistakes, the one on the earlier line is reported.
        MalformedCase {"EarliestMistakeFirst",
            head + "MicrometresPerPixel=x\nMethod=entered\nnonsense\n", 4, "MicrometresPerPixel"},
        MalformedCase {"FormBeforeValue", head + "nonsense\nMicrometresPerPixel=x\n", 4,
            "expected a Key=Value setting"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalibrationErrorTest, DescribesFileAndLine)
{
    EXPECT_EQ((CalibrationError {7, "the reason"}).describe("/cam/a.ini"),
        "\"/cam/a.ini\", line 7: the reason");
}

// Scale, reference and date differ from those in videoFile, so an old value left in place shows up
// in the comparison.
const Calibration measured {
    0.325, CalibrationMethod::Measured, "Graticule S8 cert 2231", "2026-12-24"};

TEST(WithCalibrationTest, RewritesTheValuesInPlaceAndKeepsEverythingElse)
{
    // Only the values differ from videoFile. The blanks around the equals sign, the comment after
    // the scale and the lower-case key method stay as they were, while the value Measured is
    // rewritten as measured.
    const std::string expected = "; The camera of the left bench\n"
                                 "[Video]\n"
                                 "Source=v4l2src\n"
                                 "Width=640   ; the sensor's full width\n"
                                 "\n"
                                 "[Calibration]\n"
                                 "; measured on the stage micrometer\n"
                                 "MicrometresPerPixel = 0.325 ; 10x objective\n"
                                 "method=measured\n"
                                 "Reference=Graticule S8 cert 2231\n"
                                 "Date=2026-12-24\n"
                                 "\n"
                                 "[Source]\n"
                                 "device=/dev/video0\n";
    EXPECT_EQ(withCalibration(videoFile, measured), expected);
}

TEST(WithCalibrationTest, AddsMissingSettingsAfterTheSectionsLastOne)
{
    // The new lines must go directly after the last setting, ahead of the blank line and the
    // comment that leads to the next section. They take the CR LF line ends of the text around
    // them.
    const std::string text
        = "[Calibration]\r\nMicrometresPerPixel=1 ; old\r\n\r\n; next\r\n[Source]\r\n";
    EXPECT_EQ(withCalibration(text, measured),
        "[Calibration]\r\nMicrometresPerPixel=0.325 ; old\r\n"
        "Method=measured\r\nReference=Graticule S8 cert 2231\r\nDate=2026-12-24\r\n"
        "\r\n; next\r\n[Source]\r\n");
}

TEST(WithCalibrationTest, AddsTheSectionAtTheEnd)
{
    // The text ends without a line end, so one has to be added before the blank line, or the new
    // section would run on from the Source setting.
    EXPECT_EQ(withCalibration("[Video]\nSource=videotestsrc", measured),
        "[Video]\nSource=videotestsrc\n\n[Calibration]\nMicrometresPerPixel=0.325\n"
        "Method=measured\nReference=Graticule S8 cert 2231\nDate=2026-12-24\n");
}

struct RoundTripCase {
    const char* name;
    std::string text;
    friend void PrintTo(const RoundTripCase& row, std::ostream* os) { *os << row.name; }
};

class CalibrationRoundTripTest : public ::testing::TestWithParam<RoundTripCase> { };

TEST_P(CalibrationRoundTripTest, ReadsBackWhatWasWritten)
{
    const std::string& text = GetParam().text;
    // One third has no finite decimal form, so enough digits must be written for it to come back
    // equal. Its empty reference and date must also replace those already in a file such as
    // VideoFile. In "a;b#c" the comment signs follow no blank and stay part of the value, and 2000
    // is a leap year because it divides by 400.
    for (const Calibration& calibration :
        {measured, Calibration {1.0 / 3.0, CalibrationMethod::Entered, "", ""},
            Calibration {6.02e-5, CalibrationMethod::Measured, "a;b#c", "2000-02-29"}}) {
        const std::string written = withCalibration(text, calibration);
        const CalibrationReading reading = readCalibration(written);
        ASSERT_FALSE(reading.error.has_value()) << reading.error->reason << "\n" << written;
        // Compares the optional itself with the calibration, so a missing one fails the check
        // without being dereferenced.
        EXPECT_EQ(reading.calibration, calibration) << written;
        // Writing twice changes nothing more.
        EXPECT_EQ(withCalibration(written, calibration), written);
    }
}

// Texts that stop in mid-line matter here: settings added after "Date=" or after a bare header
// must start on a line of their own. In CrLf the old reference carries a comment, which must not
// leak into the value read back.
INSTANTIATE_TEST_SUITE_P(Files, CalibrationRoundTripTest,
    ::testing::Values(RoundTripCase {"Empty", ""}, RoundTripCase {"VideoFile", videoFile},
        RoundTripCase {"NoLineEndAtTheEnd", "[Calibration]\nDate=2020-01-01"},
        RoundTripCase {"EmptyValueAtTheEnd", "[Calibration]\nMicrometresPerPixel=2\nDate="},
        RoundTripCase {"CrLf", "[Video]\r\nSource=x\r\n[Calibration]\r\nReference=old ; c\r\n"},
        RoundTripCase {"OnlyAHeader", "[Calibration]"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProblemCase {
    const char* name;
    Calibration calibration;
    friend void PrintTo(const ProblemCase& row, std::ostream* os) { *os << row.name; }
};

class CalibrationProblemTest : public ::testing::TestWithParam<ProblemCase> { };

// The two functions must agree: whatever calibrationProblem reports, withCalibration refuses by
// throwing, so a caller can ask first and avoid the exception.
TEST_P(CalibrationProblemTest, IsRefusedBeforeWriting)
{
    EXPECT_TRUE(calibrationProblem(GetParam().calibration).has_value());
    EXPECT_THROW(withCalibration(videoFile, GetParam().calibration), std::invalid_argument);
}

// NaN compares false with every number, so a test for scale <= 0 alone would let it pass. The
// references are texts that would read back differently: a line feed splits the setting in two, a
// leading blank is trimmed, and a comment sign after a blank or at the start cuts the value off.
// "a;b#c" in the round trip is the accepted counterpart.
INSTANTIATE_TEST_SUITE_P(Cases, CalibrationProblemTest,
    ::testing::Values(ProblemCase {"ZeroScale", {0, CalibrationMethod::Entered, "", ""}},
        ProblemCase {"NaNScale", {std::nan(""), CalibrationMethod::Entered, "", ""}},
        ProblemCase {"BadDate", {1, CalibrationMethod::Entered, "", "2026-13-01"}},
        ProblemCase {"TwoLines", {1, CalibrationMethod::Entered, "a\nb", ""}},
        ProblemCase {"LeadingBlank", {1, CalibrationMethod::Entered, " a", ""}},
        ProblemCase {"CommentInside", {1, CalibrationMethod::Entered, "a ;b", ""}},
        ProblemCase {"CommentFirst", {1, CalibrationMethod::Entered, "#1", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel
