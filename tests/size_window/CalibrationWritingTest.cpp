// Writing a calibration into a file: the safe save of withCalibration's text, refused when the
// section would still read as malformed.
#include "sizewindow/CalibrationWriting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <ostream>
#include <string>

namespace qel::test {
namespace {

// Each row prepares a file in a fresh temporary folder, or leaves it out, lets
// writeCalibrationInto store one fixed calibration there and reads the file again. A successful
// row returns an empty problem text and leaves exactly what withCalibration makes of the old text.
// A refused row returns a reason and leaves the file, or its absence, unchanged.
struct WritingCase {
    const char* name;
    std::optional<std::string> before; // the file's text; nothing: no file
    bool mayCreate;
    bool written; // else refused, the file as it was
};

void PrintTo(const WritingCase& row, std::ostream* out)
{
    *out << row.name;
}

// Nothing means that the file could not be opened, which is kept apart from an empty file.
std::optional<std::string> contentsOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().toStdString();
}

class CalibrationWriting : public ::testing::TestWithParam<WritingCase> { };

TEST_P(CalibrationWriting, WritesWhatReadsBackOrLeavesTheFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("camera.ini"));
    if (GetParam().before) {
        // The file object ends with this block, which closes it and flushes the text before
        // writeCalibrationInto opens the path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().before->data(), qsizetype(GetParam().before->size()));
    }
    const Calibration calibration {0.65, CalibrationMethod::Entered, "stage 7", "2026-12-20"};
    const std::string problem
        = writeCalibrationInto(path.toStdString(), calibration, GetParam().mayCreate);
    const auto after = contentsOf(path);
    if (GetParam().written) {
        EXPECT_EQ(problem, "");
        ASSERT_TRUE(after);
        EXPECT_EQ(readCalibration(*after).calibration, calibration);
        // For a new file the expected text is the section written into an empty text.
        EXPECT_EQ(*after, withCalibration(GetParam().before.value_or(""), calibration));
    } else {
        EXPECT_NE(problem, "");
        // Comparing the optionals covers both refusals: the same bytes as before, or still no
        // file.
        EXPECT_EQ(after, GetParam().before);
    }
}

// Bad values of known keys get overwritten, so those files can be repaired. An unknown key, a
// second section or a line that is no setting would survive the writing and keep the section
// malformed, so these are refused.
INSTANTIATE_TEST_SUITE_P(Files, CalibrationWriting,
    ::testing::Values(WritingCase {"WellFormedSection",
                          "[Video]\nSource=x\n[Calibration]\nMicrometresPerPixel=1\n", false, true},
        WritingCase {"NoSection", "; camera\n[Video]\nSource=x\n", false, true},
        WritingCase {"BadValueReplaced",
            "[Calibration]\nMicrometresPerPixel=abc\nDate=2026-02-30\n", false, true},
        WritingCase {
            "UnknownKeyStays", "[Calibration]\nMicrometresPerPixel=1\nColour=red\n", false, false},
        WritingCase {"SecondSectionStays",
            "[Calibration]\nMicrometresPerPixel=1\n[Calibration]\nMicrometresPerPixel=2\n", false,
            false},
        WritingCase {"NotASettingStays", "[Calibration]\nno setting here\n", false, false},
        WritingCase {"NewCalibrationFile", std::nullopt, true, true},
        WritingCase {"MissingConfigurationFile", std::nullopt, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel::test
