// The [Calibration] section of the video configuration file chosen at start-up: read with the
// camera, in force for every image measured afterwards, and, when malformed, never in the
// camera's way: the camera opens, no message comes up, the scale is unset and the window says
// why (file, line).
#include "tests/size_window/SizeWindowTesting.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

// Each test builds a temporary camera configuration ending in a calibration section, starts a real
// frmMain on it, measures a synthetic particle bitmap and compares the scale found in the
// measurement with the one the window shows. StartedWorkstation does the whole start-up in its
// constructor, so the configuration has been read before a test body continues. The tests call
// measureTheBitmap before they read statistics or scaleShown, because it opens the size window and
// runs Execute. The malformed sections go through one parameterized test, the well-formed one
// through separate tests.
std::string contentsOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll().toStdString();
}

// Opening with WriteOnly empties an existing file, so a second call replaces the configuration
// instead of adding to it. A failed ASSERT returns from this helper only; the caller goes on.
void write(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text.data(), qsizetype(text.size()));
}

// The main window started with the test pattern camera, whose configuration ends with
// `calibration` (the section's text, from its header on).
class StartedWorkstation {
public:
    explicit StartedWorkstation(const std::string& calibration)
    {
        EXPECT_TRUE(folder.isValid());
        std::string text
            = contentsOf(QStringLiteral(QEL_SOURCE_DIR "/samples/video/test-pattern.ini"));
        // Without a line end here the section's header would be glued to the sample's last line,
        // and the header's line number would be wrong as well.
        if (!text.empty() && text.back() != '\n')
            text += '\n';
        headerLine = int(std::count(text.begin(), text.end(), '\n')) + 1;
        configuration = folder.filePath(u"camera.ini"_s);
        write(configuration, text + calibration);
        bitmap = folder.filePath(u"particles.bmp"_s);
        EXPECT_TRUE(
            writeGreyBitmap(greyImageWith(200, 60, particlesOnGrid(200, 24, knownAreas)), bitmap));

        Surroundings surroundings;
        auto recording = std::make_unique<RecordingOperator>(log);
        // The plain pointer has to be taken before the move below, which leaves the unique_ptr
        // empty. It lets the tests look at messages recorded by an object they no longer own.
        messages = recording.get();
        surroundings.messages = std::move(recording);
        auto load = std::make_unique<RecordingFileLoadDialog>(log);
        load->result = bitmap;
        surroundings.fileLoad = std::move(load);
        auto videoConf = std::make_unique<RecordingVideoConfDialog>(log);
        // The recorded dialog answers with this path, so start-up gets its configuration without
        // anybody choosing a file.
        videoConf->result = configuration;
        surroundings.videoConf = std::move(videoConf);
        // Pauses asked for by the window take their real time here, since a real camera source is
        // being opened.
        surroundings.sleep
            = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
        window = std::make_unique<frmMain>(Components::standard(), std::move(surroundings));
        window->Form_Load();
    }
    ~StartedWorkstation()
    {
        if (window)
            window->close(); // the camera closes
    }

    // Loads the bitmap, opens the window and runs Execute; what the window then shows.
    const SizeMeasurement* measureTheBitmap()
    {
        // The image must be loaded before Execute has anything to measure, and the size window is
        // open by then so that it can show the result. The returned pointer may be null, hence the
        // ASSERT_NE in the tests.
        window->cmdLoadImage_Click();
        window->sizeWindow().open();
        window->cmdExecute_Click();
        return window->sizeWindow().window()->measurement();
    }
    QString statistics() const { return window->sizeWindow().window()->statisticsText(); }
    QString scaleShown() const { return window->sizeWindow().window()->scaleInForce()->text(); }

    QTemporaryDir folder;
    QString configuration;
    QString bitmap;
    int headerLine = 0; // of the [Calibration] section in the configuration file
    CallLog log;
    RecordingOperator* messages = nullptr;
    // Declared last and therefore destroyed first, while the log given to its recorders and the
    // folder with its files still exist.
    std::unique_ptr<frmMain> window;
};

struct MalformedSection {
    const char* name;
    std::string section;
    int line; // of the mistake, counted from the section's header (0)
};

// GoogleTest finds this through argument-dependent lookup and prints the row's name in a failure,
// where it would otherwise dump the struct's bytes.
void PrintTo(const MalformedSection& row, std::ostream* out)
{
    *out << row.name;
}

class MalformedCalibrationAtStartUp : public ::testing::TestWithParam<MalformedSection> { };

TEST_P(MalformedCalibrationAtStartUp, LeavesTheCameraAloneAndTheScaleUnsetWithItsReason)
{
    StartedWorkstation station(GetParam().section);
    EXPECT_TRUE(frmMainProbe(*station.window).blnVideoActive()) << "the camera did not open";
    EXPECT_TRUE(station.window->ui.cmdGrab->isEnabled());
    // The streamed text is evaluated only when the expectation fails, that is when there is a
    // message, so front() is not called on an empty list.
    EXPECT_TRUE(station.messages->messages.empty())
        << station.messages->messages.front().prompt.toStdString();

    const SizeMeasurement* shown = station.measureTheBitmap();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->context.scale);
    EXPECT_EQ(shown->unit(), "px");
    const QString where = u"\""_s + station.configuration + u"\", line "_s
        + QString::number(station.headerLine + GetParam().line) + u':';
    EXPECT_TRUE(station.statistics().contains(where))
        << where.toStdString() << " not in " << station.statistics().toStdString();
    EXPECT_TRUE(station.scaleShown().contains(where)) << station.scaleShown().toStdString();
    EXPECT_TRUE(station.statistics().contains(u"uncalibrated: sizes in pixels"_s));
}

// A mistake with a line of its own is reported there. A missing scale has none, so the header (0)
// is named; a repeated section is reported at its second header, two lines after the first.
INSTANTIATE_TEST_SUITE_P(Sections, MalformedCalibrationAtStartUp,
    ::testing::Values(
        MalformedSection {"NotANumber", "[Calibration]\nMicrometresPerPixel=abc\n", 1},
        MalformedSection {"UnknownKey", "[Calibration]\nMicrometresPerPixel=1\nColour=red\n", 2},
        MalformedSection {"NotASetting", "[Calibration]\nthis is not a setting\n", 1},
        MalformedSection {"NoScale", "[Calibration]\nMethod=entered\n", 0},
        MalformedSection {"HeaderWithoutBracket", "[Calibration\nMicrometresPerPixel=1\n", 0},
        MalformedSection {"GivenTwice",
            "[Calibration]\nMicrometresPerPixel=1\n[Calibration]\nMicrometresPerPixel=2\n", 2},
        MalformedSection {"BadDate", "[Calibration]\nMicrometresPerPixel=1\nDate=2026-02-30\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

const std::string wellFormed = "[Calibration]\nMicrometresPerPixel=0.5\nMethod=measured\n"
                               "Reference=stage micrometer\nDate=2026-12-01\n";

TEST(CalibrationAtStartUp, AppliesToALoadedBitmap)
{
    StartedWorkstation station(wellFormed);
    EXPECT_TRUE(frmMainProbe(*station.window).blnVideoActive());
    EXPECT_TRUE(station.messages->messages.empty());
    const SizeMeasurement* shown = station.measureTheBitmap();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->context.scale);
    // Exact comparison is fine because 0.5 has an exact binary representation.
    EXPECT_EQ(shown->context.scale->micrometresPerPixel, 0.5);
    EXPECT_EQ(shown->context.scale->method, CalibrationMethod::Measured);
    EXPECT_EQ(shown->unit(), "um");
    EXPECT_TRUE(station.scaleShown().contains(station.configuration))
        << station.scaleShown().toStdString();
}

TEST(CalibrationAtStartUp, IsTheOneReadAtStartUpNotTheFileAsItIsLater)
{
    StartedWorkstation station(wellFormed);
    // Start-up is over at this point. If the file were read again for the measurement, the scale
    // would be 9.
    write(station.configuration, "[Calibration]\nMicrometresPerPixel=9\n");
    const SizeMeasurement* shown = station.measureTheBitmap();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->context.scale);
    EXPECT_EQ(shown->context.scale->micrometresPerPixel, 0.5);
}

TEST(CalibrationAtStartUp, AChosenCalibrationFileWinsUntilItIsLetGo)
{
    StartedWorkstation station(wellFormed);
    const QString chosen = station.folder.filePath(u"objective.ini"_s);
    write(chosen, "[Calibration]\nMicrometresPerPixel=2\n");
    station.window->sizeWindow().useCalibrationFile(chosen);
    const SizeMeasurement* shown = station.measureTheBitmap();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->context.scale);
    EXPECT_EQ(shown->context.scale->micrometresPerPixel, 2.0);

    // An empty path lets go of the chosen file. No Execute follows, so the measurement has to be
    // renewed by this call, and the pointer is fetched again rather than reused.
    station.window->sizeWindow().useCalibrationFile(QString());
    shown = station.window->sizeWindow().window()->measurement();
    ASSERT_NE(shown, nullptr); // measured again in the configuration's scale
    ASSERT_TRUE(shown->context.scale);
    EXPECT_EQ(shown->context.scale->micrometresPerPixel, 0.5);
}

} // namespace
} // namespace qel::test
