// Calibrating from the size window: the dialog writes the scale into the file in force or a
// named calibration file, and the window shows and uses it at once.
#include "tests/size_window/SizeWindowTesting.h"
#include "tests/support/ModalWindowDriver.h"
#include "tests/support/frmMainProbe.h"

#include "sizewindow/CalibrationDialog.h"
#include "sizewindow/CalibrationLineView.h"
#include "sizewindow/GreyHistogramWidget.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

// The tests operate the calibration dialog and the calibration file chooser of a running
// workstation, then compare the file on disk, the scale text in the window and the scale stored
// with the measurement. The fixture puts this text into a temporary configuration file, has it
// read and runs Execute, so a test begins with a measurement at 1 µm per pixel. Files are checked
// after the modal dialog has closed. The comments and the unrelated section in the text are there
// to reveal a save that changes more than the calibration values.
const std::string configurationText = "; camera settings\n"
                                      "[Video]\n"
                                      "Device=/dev/video0 ; the first camera\n"
                                      "\n"
                                      "[Calibration]\n"
                                      "MicrometresPerPixel=1.0 ; set at installation\n";

class CalibrationFromTheWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        configuration = folder.filePath(u"camera.ini"_s);
        write(configuration, configurationText);
        // The path must be set before configurationRead, and the scale read before Execute, or the
        // first measurement would be in pixels.
        frmMainProbe(*station.window).strVideoConfFile() = configuration;
        station.window->sizeWindow().configurationRead(); // as the start-up reads it
        station.window->sizeWindow().open();
        station.window->cmdExecute_Click();
        ASSERT_NE(shown(), nullptr);
    }

    static void write(const QString& path, const std::string& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.data(), qsizetype(text.size()));
    }
    // The file is opened without text translation, so comparisons with the expected text cover
    // line ends too.
    static std::string read(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll().toStdString();
    }

    // Asks the window afresh on each call, because a calibration or an Execute can replace the
    // measurement.
    const SizeMeasurement* shown() const { return station.sizeWindow()->measurement(); }
    QString scaleShown() const { return station.sizeWindow()->scaleInForce()->text(); }

    // The calibrate call is modal and blocks while the driver runs the action on the dialog. The
    // actions end by saving or rejecting, which closes the dialog and lets the test go on.
    void calibrate(const std::function<void(CalibrationDialog&)>& action)
    {
        test::driveModalWindow<CalibrationDialog>(
            [this] { station.window->sizeWindow().calibrate(); }, action);
    }

    QTemporaryDir folder;
    QString configuration;
    // Declared after the folder, so the workstation is destroyed before its configuration file is
    // removed.
    RealWorkstation station;
};

TEST_F(CalibrationFromTheWindow, TheConfigurationFilesScaleIsInForce)
{
    EXPECT_TRUE(scaleShown().contains(u"1 µm per pixel (entered)"_s)) << scaleShown().toStdString();
    ASSERT_TRUE(shown()->context.scale);
    EXPECT_EQ(shown()->context.scale->micrometresPerPixel, 1.0);
    EXPECT_EQ(station.sizeWindow()->table()->model()->columnCount(), 13); // with the µm columns
}

TEST_F(CalibrationFromTheWindow, AnEnteredScaleGoesIntoTheConfigurationFileKeepingItsLines)
{
    calibrate([](CalibrationDialog& dialog) {
        dialog.scaleBox()->setText(u"0.65"_s);
        dialog.referenceBox()->setText(u"Stage micrometer 7"_s);
        dialog.dateBox()->setText(u"2026-12-20"_s);
        EXPECT_TRUE(dialog.summary()->text().contains(
            u"0.65 µm per pixel (entered, 2026-12-20, Stage micrometer 7)"_s))
            << dialog.summary()->text().toStdString();
        // The configuration file is the preselected target; this test saves without choosing one.
        ASSERT_TRUE(dialog.configurationChoice()->isChecked());
        dialog.saveButton()->click();
    });
    const Calibration expected {
        0.65, CalibrationMethod::Entered, "Stage micrometer 7", "2026-12-20"};
    const std::string text = read(configuration);
    // The whole text is compared with what withCalibration produces. The two searches after it
    // name literal lines, so they would still catch a mistake made inside withCalibration itself.
    EXPECT_EQ(text, withCalibration(configurationText, expected));
    EXPECT_NE(text.find("Device=/dev/video0 ; the first camera\n"), std::string::npos);
    // Only the value within the line changes, from 1.0 to 0.65; the comment behind it stays.
    EXPECT_NE(text.find("MicrometresPerPixel=0.65 ; set at installation\n"), std::string::npos);
    EXPECT_EQ(readCalibration(text).calibration, expected);

    EXPECT_TRUE(scaleShown().contains(u"0.65 µm per pixel"_s)) << scaleShown().toStdString();
    ASSERT_TRUE(shown()->context.scale); // the shown distribution is in the new scale
    EXPECT_EQ(shown()->context.scale->micrometresPerPixel, 0.65);
    ASSERT_TRUE(shown()->distribution.number.d50);
}

TEST_F(CalibrationFromTheWindow, ALineDrawnOnTheImageGoesIntoANamedCalibrationFile)
{
    const QString named = folder.filePath(u"objective-10x.ini"_s);
    double pixels = 0;
    calibrate([&](CalibrationDialog& dialog) {
        dialog.resize(700, 600);
        CalibrationLineView& view = *dialog.lineView();
        // Lets pending events run, so the resized layout is in place before the image's rectangle
        // is read.
        QTest::qWait(0);
        const QRectF area = view.imageRect();
        ASSERT_FALSE(area.isEmpty());
        // Converts a position in the 200 x 60 image to a widget position. With an area 600 wide, x
        // = 20 lands 60 to the right of its left edge.
        auto widgetPoint = [&](double x, double y) {
            return QPointF(
                area.left() + x * area.width() / 200, area.top() + y * area.height() / 60)
                .toPoint();
        };
        QTest::mousePress(&view, Qt::LeftButton, {}, widgetPoint(20, 30));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, widgetPoint(120, 30));
        ASSERT_TRUE(view.lengthInPixels());
        // The ends were rounded to screen pixels, so the length is close to 100 but need not equal
        // it. The length really drawn is kept for computing the expected scale below.
        pixels = *view.lengthInPixels();
        EXPECT_NEAR(pixels, 100, 2); // within the rounding to screen pixels
        // Nobody clicked this choice; drawing the line selected it.
        EXPECT_TRUE(dialog.measuredChoice()->isChecked());
        dialog.lengthBox()->setText(u"50"_s);
        dialog.referenceBox()->setText(u"Certified scale 0.01 mm"_s);
        dialog.calibrationFileChoice()->setChecked(true);
        dialog.calibrationFileBox()->setText(named);
        dialog.saveButton()->click();
    });
    const CalibrationReading reading = readCalibration(read(named));
    ASSERT_TRUE(reading.calibration);
    EXPECT_EQ(reading.calibration->method, CalibrationMethod::Measured);
    // The known length divided by the drawn one: 50 µm over 100 pixels would give 0.5 µm per
    // pixel.
    EXPECT_DOUBLE_EQ(reading.calibration->micrometresPerPixel, 50 / pixels);
    EXPECT_EQ(reading.calibration->reference, "Certified scale 0.01 mm");
    EXPECT_EQ(read(configuration), configurationText); // the configuration file is untouched
    // The named file is in force from now on.
    EXPECT_TRUE(scaleShown().contains(named)) << scaleShown().toStdString();
    ASSERT_TRUE(shown()->context.scale);
    EXPECT_EQ(shown()->context.scale->method, CalibrationMethod::Measured);
}

TEST_F(CalibrationFromTheWindow, ACalibrationThatCannotBeStoredIsRefusedAndNothingWritten)
{
    calibrate([](CalibrationDialog& dialog) {
        dialog.scaleBox()->setText(u"0.5"_s);
        dialog.referenceBox()->setText(u"certificate ; 12"_s); // would read back as a comment
        EXPECT_FALSE(dialog.saveButton()->isEnabled());
        // The reference is made valid again first, so that from here on only the scale can be what
        // disables saving.
        dialog.referenceBox()->setText(u"certificate 12"_s);
        dialog.scaleBox()->setText(u"0"_s);
        EXPECT_FALSE(dialog.saveButton()->isEnabled());
        dialog.scaleBox()->setText(u"0,5"_s); // a comma is not a point
        EXPECT_FALSE(dialog.saveButton()->isEnabled());
        dialog.reject();
    });
    EXPECT_EQ(read(configuration), configurationText);
}

TEST_F(CalibrationFromTheWindow, UseCalibrationFileTakesItsScaleAndShowsItsMistakes)
{
    const QString good = folder.filePath(u"good.ini"_s);
    write(good, "[Calibration]\nMicrometresPerPixel=2\nMethod=measured\n");
    QString chosen = good;
    // The chooser stands in for a file dialog and captures by reference, so assigning to chosen
    // later changes the next answer.
    station.window->sizeWindow().setCalibrationFileChooser([&] { return chosen; });
    station.window->sizeWindow().chooseCalibrationFile();
    EXPECT_TRUE(scaleShown().contains(u"2 µm per pixel (measured)"_s))
        << scaleShown().toStdString();
    station.window->cmdExecute_Click();
    ASSERT_NE(shown(), nullptr);
    ASSERT_TRUE(shown()->context.scale);
    EXPECT_EQ(shown()->context.scale->micrometresPerPixel, 2.0);
    EXPECT_EQ(shown()->unit(), "um");

    const QString bad = folder.filePath(u"bad.ini"_s);
    write(bad, "[Calibration]\nMicrometresPerPixel=two\n");
    chosen = bad;
    station.window->sizeWindow().chooseCalibrationFile();
    // A faulty chosen file leaves the scale unset. It falls back neither to the 2 µm of the
    // previous file nor to the 1 µm of the configuration.
    EXPECT_TRUE(scaleShown().contains(u"uncalibrated"_s)) << scaleShown().toStdString();
    EXPECT_TRUE(scaleShown().contains(u"line 2"_s)) << scaleShown().toStdString();
    station.window->cmdExecute_Click();
    ASSERT_NE(shown(), nullptr);
    EXPECT_FALSE(shown()->context.scale);
    // The reason is shown with the sizes too.
    EXPECT_TRUE(station.sizeWindow()->statisticsText().contains(u"line 2"_s));
}

TEST_F(CalibrationFromTheWindow, TheGreyLevelsAreShownWithTheThresholdMarked)
{
    GreyHistogramWidget& histogram = *station.sizeWindow()->greyLevels();
    // A fixed size gives the bars a known room before the widget is painted into an image.
    histogram.resize(300, 120);
    const QImage image = histogram.grab().toImage();
    const double ratio = image.devicePixelRatio();
    auto at = [&](double x, double y) {
        // Positions are given in widget pixels while the grabbed image is in device pixels, hence
        // the ratio. Setting the alpha bits makes the result comparable with opaque colours.
        return image.pixel(int(x * ratio), int(y * ratio)) | 0xff000000u;
    };
    // At half height the threshold's mark and the tallest bar are both present, while a level
    // without pixels shows the white background.
    const double middle = histogram.height() / 2.0;
    EXPECT_EQ(at(histogram.xOfLevel(128) + 0.5, middle), GreyHistogramWidget::thresholdColour);
    // The background level (220) is the tallest bar; level 100 has no pixel.
    EXPECT_EQ(at(histogram.xOfLevel(220) + 0.5, middle), GreyHistogramWidget::barColour);
    EXPECT_EQ(at(histogram.xOfLevel(100) + 0.5, middle), 0xffffffffu);
}

} // namespace
} // namespace qel::test
