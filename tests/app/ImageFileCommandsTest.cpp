// Load Image and Save Image against recording stand-ins: the calls in order, the messages,
// the grey check's four puts, and resume on error.

#include "tests/support/Recording.h"
#include "tests/support/frmMainProbe.h"

#include "imaging/core/image/MemoryImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qel {
namespace {

using test::RecordingWorkstation;
using Calls = std::vector<std::string>;

// Recorded messages read prompt|icon|title. The code -3 is part of the text, so this string fits
// only rows whose errorCode is -3; the save rows with -12 spell out their own.
const std::string readMessage
    = "message(Reading went wrong.(ErrCode=-3)|exclamation|Reading failure)";
const std::string greyMessage = "message(It is not the image of a 8-bit gray.|none|error)";
// Puts that turn a buffer that is not grey into an 8-bit one of colour type 0. The size is fixed
// whatever was loaded: the loaders below give 64 x 48 and the same puts are expected.
const Calls greyPuts = {"QelImageOrg.BitsPerPixel=8", "QelImageOrg.ColorType=0",
    "QelImageOrg.Width=512", "QelImageOrg.Height=480"};
// The pattern must be put before the dialog is shown, and the path is read once after it closes.
// These three are also the whole log of a cancelled load, because an empty path ends the command.
const Calls loadOpening
    = {"frmFileLoad.strPattern=*.bmp", "frmFileLoad.showModal()", "frmFileLoad.strFilePath"};
const Calls loadReading = {"QelFileAccess1.FilePath=/images/part.bmp",
    "QelFileAccess1.LoadImage(QelImageOrg)", "QelFileAccess1.GetLastError()"};
// Both properties are read even when the depth already rules grey out: a 24-bit image still has
// its colour type read. Only a failing depth read cuts the check short, so that row lists
// BitsPerPixel alone.
const Calls greyCheck = {"QelImageOrg.BitsPerPixel", "QelImageOrg.ColorType"};
const std::string display = "QelDisplayEx1.SetImage(QelImageOrg)";

// Flattens the parts in order; a single call goes in as a one-element list, such as {display}.
Calls join(std::initializer_list<Calls> parts)
{
    Calls all;
    for (const Calls& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// What the load puts into the buffer.
void loadsGrey(QelImage& image)
{
    // Assigning through data() replaces size, depth and colour type at once and leaves no entry in
    // the log, so the expected lists hold only the command's own calls.
    image.data() = ImageData(64, 48, 8, 0);
}
void loadsColour(QelImage& image)
{
    image.data() = ImageData(64, 48, 24, 1);
}
void loadsPalette(QelImage& image)
{
    // Eight bits deep but colour type 2, so only the colour type half of the check can reject it.
    image.data() = ImageData(64, 48, 8, 2);
}

struct LoadCase {
    const char* name;
    const char16_t* chosen;
    std::int32_t errorCode;
    // Null leaves the buffer as start-up left it, which passes the grey check.
    std::function<void(QelImage&)> load;
    // Calls that are to fail: methods and reads are named without arguments
    // (QelFileAccess1.LoadImage), puts with their value (QelImageOrg.ColorType=0). A failing call
    // is still logged, so it stays in the expected list.
    std::set<std::string> failing;
    Calls expected;
};

void PrintTo(const LoadCase& row, std::ostream* out)
{
    *out << row.name;
}

class LoadImage : public ::testing::TestWithParam<LoadCase> { };

TEST_P(LoadImage, CallsInOrder)
{
    const LoadCase& row = GetParam();
    RecordingWorkstation station;
    // Drops what start-up logged. The failures are set only afterwards, so they can hit nothing
    // but the command under test.
    station.loadAndClearLog();
    station.fileLoad->result = QString::fromUtf16(row.chosen);
    station.fileAccess->errorCode = row.errorCode;
    station.fileAccess->onLoad = row.load;
    station.log.failing = row.failing;

    station.window->cmdLoadImage_Click();

    EXPECT_EQ(station.log.calls, row.expected);
}

// The command steps over errors, and a value whose read fails stays at its initial one. So a
// failing strFilePath looks like a cancel although a path was chosen, and a failing GetLastError
// leaves 0, so the -3 brings no message. A failing LoadImage does not hand over the colour image,
// so the buffer is still grey. In the grey check a failing read counts against the image: a grey
// one gets the message and the four puts.
const LoadCase loadCases[] = {
    {"CancelCallsNothing", u"", 0, loadsGrey, {}, loadOpening},
    {"GreyFileShowsWithoutMessage", u"/images/part.bmp", 0, loadsGrey, {},
        join({loadOpening, loadReading, greyCheck, {display}})},
    {"ColourFileGetsTheGreyMessageAndTheFourPuts", u"/images/part.bmp", 0, loadsColour, {},
        join({loadOpening, loadReading, greyCheck, {greyMessage}, greyPuts, {display}})},
    {"PaletteImageIsNotGrey", u"/images/part.bmp", 0, loadsPalette, {},
        join({loadOpening, loadReading, greyCheck, {greyMessage}, greyPuts, {display}})},
    {"FailedReadOfAGreyBufferShowsOnlyTheReadMessage", u"/images/part.bmp", -3, nullptr, {},
        join({loadOpening, loadReading, {readMessage}, greyCheck, {display}})},
    {"FailedReadOfAColourBufferShowsBothMessages", u"/images/part.bmp", -3, loadsColour, {},
        join({loadOpening, loadReading, {readMessage}, greyCheck, {greyMessage}, greyPuts,
            {display}})},
    {"FailingPatternAndShowingAreSkipped", u"/images/part.bmp", 0, loadsGrey,
        {"frmFileLoad.strPattern=*.bmp", "frmFileLoad.showModal"},
        join({loadOpening, loadReading, greyCheck, {display}})},
    {"FailingResultReadEndsTheCommand", u"/images/part.bmp", 0, loadsGrey,
        {"frmFileLoad.strFilePath"}, loadOpening},
    {"FailingLoadStillChecksAndShows", u"/images/part.bmp", 0, loadsColour,
        {"QelFileAccess1.LoadImage"}, join({loadOpening, loadReading, greyCheck, {display}})},
    {"FailingErrorQueryLeavesTheCodeAtZero", u"/images/part.bmp", -3, loadsGrey,
        {"QelFileAccess1.GetLastError"}, join({loadOpening, loadReading, greyCheck, {display}})},
    {"FailingDepthReadCountsAsNotGrey", u"/images/part.bmp", 0, loadsGrey,
        {"QelImageOrg.BitsPerPixel"},
        join({loadOpening, loadReading, {"QelImageOrg.BitsPerPixel", greyMessage}, greyPuts,
            {display}})},
    {"FailingColourTypeReadCountsAsNotGrey", u"/images/part.bmp", 0, loadsGrey,
        {"QelImageOrg.ColorType"},
        join({loadOpening, loadReading, greyCheck, {greyMessage}, greyPuts, {display}})},
    {"FailingMessagesAndPutsAreSkippedOneByOne", u"/images/part.bmp", -3, loadsColour,
        {"message", "QelImageOrg.ColorType=0"},
        join({loadOpening, loadReading, {readMessage}, greyCheck, {greyMessage}, greyPuts,
            {display}})},
};

INSTANTIATE_TEST_SUITE_P(Commands, LoadImage, ::testing::ValuesIn(loadCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadImageResult, ColourFileLeavesAGreyBufferOf512By480AndShowsIt)
{
    RecordingWorkstation station;
    station.loadAndClearLog();
    station.fileLoad->result = QStringLiteral("/images/colour.bmp");
    station.fileAccess->onLoad = loadsColour;
    station.window->cmdLoadImage_Click();

    // The display got the buffer after the four puts: 64 x 48 at 24 bits went in, 512 x 480 at 8
    // bits comes out.
    const ImageData& shown = station.display->shown;
    EXPECT_EQ(shown.bitsPerPixel(), 8);
    EXPECT_EQ(shown.colorType(), 0);
    EXPECT_EQ(shown.width(), 512);
    EXPECT_EQ(shown.height(), 480);
    EXPECT_EQ(station.fileAccess->path, "/images/colour.bmp");
}

TEST(LoadImageResult, ErrorCodesAreWrittenInPlainDecimal)
{
    // The last code is the lowest 32-bit value, written as a subtraction because 2147483648 on its
    // own does not fit an int.
    const std::pair<std::int32_t, QString> codes[] = {
        {-1, QStringLiteral("Reading went wrong.(ErrCode=-1)")},
        {7, QStringLiteral("Reading went wrong.(ErrCode=7)")},
        {-2147483647 - 1, QStringLiteral("Reading went wrong.(ErrCode=-2147483648)")},
    };
    for (const auto& [code, prompt] : codes) {
        RecordingWorkstation station;
        station.loadAndClearLog();
        station.fileLoad->result = QStringLiteral("/images/part.bmp");
        station.fileAccess->errorCode = code;
        station.window->cmdLoadImage_Click();
        // One message only: no onLoad is set, so the buffer stays grey and the grey message does
        // not join in. A new station for each code keeps earlier messages out of the count.
        ASSERT_EQ(station.messages->messages.size(), 1u) << code;
        EXPECT_EQ(station.messages->messages[0].prompt, prompt);
        EXPECT_EQ(station.messages->messages[0].icon, MessageIcon::Exclamation);
        EXPECT_EQ(station.messages->messages[0].title, QStringLiteral("Reading failure"));
    }
}

const Calls saveOpening = {"frmFileSave.strPattern=*.bmp", "frmFileSave.strDefaultExtension=bmp",
    "frmFileSave.showModal()", "frmFileSave.strFilePath"};
// No grey check and no SetImage follow: saving leaves the buffer and the display alone.
const Calls saveWriting = {"QelFileAccess1.FilePath=/images/out.bmp",
    "QelFileAccess1.SaveImage(QelImageOrg)", "QelFileAccess1.GetLastError()"};

struct SaveCase {
    const char* name;
    const char16_t* chosen;
    std::int32_t errorCode;
    std::set<std::string> failing;
    Calls expected;
};

void PrintTo(const SaveCase& row, std::ostream* out)
{
    *out << row.name;
}

class SaveImage : public ::testing::TestWithParam<SaveCase> { };

TEST_P(SaveImage, CallsInOrder)
{
    const SaveCase& row = GetParam();
    RecordingWorkstation station;
    station.loadAndClearLog();
    station.fileSave->result = QString::fromUtf16(row.chosen);
    station.fileAccess->errorCode = row.errorCode;
    station.log.failing = row.failing;

    station.window->cmdSaveImage_Click();

    EXPECT_EQ(station.log.calls, row.expected);
}

// The code is asked for even when SaveImage fails, so -12 still reaches the operator. When
// GetLastError is what fails, the code stays 0 and no message appears.
const SaveCase saveCases[] = {
    {"CancelCallsNothing", u"", 0, {}, saveOpening},
    {"SavedWithoutMessage", u"/images/out.bmp", 0, {}, join({saveOpening, saveWriting})},
    {"FailedSaveShowsThePreservationMessage", u"/images/out.bmp", -12, {},
        join({saveOpening, saveWriting,
            {"message(Preservation went wrong.(ErrCode=-12)|exclamation|Preservation failure)"}})},
    {"FailingDialogStepsAreSkipped", u"/images/out.bmp", 0,
        {"frmFileSave.strPattern=*.bmp", "frmFileSave.strDefaultExtension=bmp"},
        join({saveOpening, saveWriting})},
    {"FailingSaveStillAsksForTheCode", u"/images/out.bmp", -12, {"QelFileAccess1.SaveImage"},
        join({saveOpening, saveWriting,
            {"message(Preservation went wrong.(ErrCode=-12)|exclamation|Preservation failure)"}})},
    {"FailingErrorQueryShowsNothing", u"/images/out.bmp", -12, {"QelFileAccess1.GetLastError"},
        join({saveOpening, saveWriting})},
};

INSTANTIATE_TEST_SUITE_P(Commands, SaveImage, ::testing::ValuesIn(saveCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFileCommands, TouchNeitherTheProcessAreaNorTheReport)
{
    RecordingWorkstation station;
    station.loadAndClearLog();
    test::frmMainProbe(*station.window).rectProcessArea()->X1(10);
    station.window->ui.txtResult->setText(QStringLiteral("report"));
    station.fileLoad->result = QStringLiteral("/images/part.bmp");
    station.fileSave->result = QStringLiteral("/images/out.bmp");
    // An error code together with a colour image takes the longest path through both commands: the
    // reading, grey and preservation messages and the four puts all happen before the checks.
    station.fileAccess->errorCode = -3;
    station.fileAccess->onLoad = loadsColour;

    station.window->cmdLoadImage_Click();
    station.window->cmdSaveImage_Click();

    EXPECT_EQ(test::frmMainProbe(*station.window).rectProcessArea()->X1(), 10);
    EXPECT_EQ(test::frmMainProbe(*station.window).rectProcessArea()->X2(), -1);
    EXPECT_EQ(station.window->ui.txtResult->text(), QStringLiteral("report"));
}

TEST(ImageFileCommands, WithoutDialogsDoNothing)
{
    test::CallLog log;
    Components components = Components::standard();
    auto display = std::make_unique<test::RecordingDisplay>(log);
    components.QelDisplayEx1 = std::move(display);
    Surroundings surroundings;
    surroundings.messages = std::make_unique<test::RecordingOperator>(log);
    frmMain window(std::move(components), std::move(surroundings));

    window.cmdLoadImage_Click();
    window.cmdSaveImage_Click();

    // Only the display and the operator write to this log, so empty means no image shown and no
    // message; the standard file component would leave no trace here.
    EXPECT_TRUE(log.calls.empty());
}

} // namespace
} // namespace qel
