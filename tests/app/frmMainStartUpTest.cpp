// The start-up sequence of the main window: the state it leaves and the calls it makes.

#include "tests/app/frmMainTesting.h"
#include "tests/support/frmMainProbe.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using Calls = std::vector<std::string>;

// Writes what the window shows at the moment it becomes visible into the call log, so the
// log tells which steps ran before the show and which after it.
class ShowRecorder final : public QObject {
public:
    // Construct the recorder before Form_Load() runs, or the show passes unrecorded. It keeps
    // references to the window and the log, so both must outlive it; the tests get this by
    // declaring it after the station, which makes it go first.
    ShowRecorder(frmMain& window, CallLog& log)
        : m_window(window)
        , m_log(log)
    {
        window.installEventFilter(this);
    }

protected:
    // Qt calls this before the window handles the event itself. The controls are therefore read as
    // the earlier steps left them, and the entry lands in the same log as the recorded calls,
    // which fixes its place among them.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter is installed on the window alone, so the show events of its child widgets do
        // not come through here. Each Show event of the window adds one entry, so a second show
        // would lengthen the log.
        if (watched == &m_window && event->type() == QEvent::Show) {
            const auto& ui = m_window.ui;
            // With two colours in the list, the first option chosen and cmdGrab disabled, this
            // yields "show: items 2 arrange0 grab disabled". Had the list been filled after the
            // show, the entry would say "items 0" instead.
            m_log.calls.push_back(std::string("show: items ") + std::to_string(ui.cboColor->count())
                + (ui.optArrange[0]->isChecked() ? " arrange0" : "")
                + (ui.cmdGrab->isEnabled() ? " grab enabled" : " grab disabled"));
        }
        // Returning true would swallow the event and the window would never handle its own show.
        return false;
    }

private:
    frmMain& m_window;
    CallLog& m_log;
};

// StartedWorkstation has already run Form_Load() and delivered the pending events, so these are
// the values after the whole sequence, not those of a freshly built window.
TEST(frmMainStartUp, LeavesEveryControlInItsInitialState)
{
    StartedWorkstation station;
    const frmMainControls& ui = station.ui();
    frmMain& window = *station.window;

    EXPECT_EQ(
        window.windowTitle(), QStringLiteral("QELSample - Particle Size Distribution Measurement"));
    EXPECT_TRUE(window.isVisible());

    EXPECT_EQ(ui.cmdGrab->text(), QStringLiteral("Grab"));
    EXPECT_EQ(ui.cmdLoadImage->text(), QStringLiteral("Load Image"));
    EXPECT_EQ(ui.Frame2->title(), QStringLiteral("Binarization"));
    EXPECT_EQ(ui.Label1->text(), QStringLiteral("Threshold"));
    EXPECT_EQ(ui.cmdApplyBinLevel->text(), QStringLiteral("Trial"));
    EXPECT_EQ(ui.Frame1->title(), QStringLiteral("Particle Size Distribution Measurement"));
    EXPECT_EQ(ui.Label2->text(), QStringLiteral("Number of division"));
    EXPECT_EQ(ui.Label3->text(), QStringLiteral("Area maximum"));
    EXPECT_EQ(ui.Label4->text(), QStringLiteral("Area minimum"));
    EXPECT_EQ(ui.Label5->text(), QStringLiteral("Object color"));
    EXPECT_EQ(ui.Frame3->title(), QStringLiteral("Labeling"));
    EXPECT_EQ(ui.chkWndTouch->text(), QStringLiteral("Window touch"));
    EXPECT_EQ(ui.cmdClear->text(), QStringLiteral("Clear"));
    EXPECT_EQ(ui.cmdExeRegion->text(), QStringLiteral("Select Process Area"));
    EXPECT_EQ(ui.cmdExecute->text(), QStringLiteral("Execute"));
    EXPECT_EQ(ui.cmdSaveImage->text(), QStringLiteral("Save Image"));

    EXPECT_EQ(ui.txtBinLevel->text(), QStringLiteral("128"));
    EXPECT_EQ(ui.txtDivideNum->text(), QStringLiteral("20"));
    EXPECT_EQ(ui.txtMaxSize->text(), QStringLiteral("300"));
    EXPECT_EQ(ui.txtMinSize->text(), QStringLiteral("5"));
    EXPECT_EQ(ui.txtResult->text(), QStringLiteral("Text1"));
    // toPlainText() comes from QPlainTextEdit while text() is the box's own, so both are checked
    // to agree on the content.
    EXPECT_EQ(ui.txtResult->toPlainText(), QStringLiteral("Text1"));

    ASSERT_EQ(ui.cboColor->count(), 2);
    EXPECT_EQ(ui.cboColor->itemText(0), QStringLiteral("BLACK"));
    EXPECT_EQ(ui.cboColor->itemText(1), QStringLiteral("WHITE"));
    EXPECT_EQ(ui.cboColor->currentIndex(), 0);
    EXPECT_EQ(ui.cboColor->currentText(), QStringLiteral("BLACK"));
    EXPECT_FALSE(ui.cboColor->isEditable());
    // Qt gives a combo box a line edit only while it is editable, so null confirms that the
    // operator can pick a colour but not type one.
    EXPECT_EQ(ui.cboColor->lineEdit(), nullptr);

    for (std::size_t i = 0; i < ui.optArrange.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ui.optArrange[i]->isChecked(), i == 0);
        EXPECT_TRUE(ui.optArrange[i]->text().isEmpty());
        // Auto-exclusive radio buttons exclude each other only among siblings of one parent. This
        // check and the parent check below belong together: moving one button out of Frame3 would
        // let two be checked at once.
        EXPECT_TRUE(ui.optArrange[i]->autoExclusive());
        EXPECT_EQ(ui.optArrange[i]->parentWidget(), ui.Frame3);
    }
    EXPECT_FALSE(ui.chkWndTouch->isChecked());

    EXPECT_FALSE(ui.cmdGrab->isEnabled());
    // These six and cmdGrab are the window's seven push buttons; cmdGrab alone starts disabled, as
    // no camera is active.
    for (QPushButton* button : {ui.cmdLoadImage, ui.cmdApplyBinLevel, ui.cmdClear, ui.cmdExeRegion,
             ui.cmdExecute, ui.cmdSaveImage})
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();

    EXPECT_FALSE(test::frmMainProbe(window).blnVideoActive());
    EXPECT_TRUE(test::frmMainProbe(window).strVideoConfFile().isEmpty());
    // The rectangle is reached through a pointer, so the test stops here if it is null rather than
    // dereference it on the next line.
    ASSERT_TRUE(test::frmMainProbe(window).rectProcessArea());
    EXPECT_EQ(describe(*test::frmMainProbe(window).rectProcessArea()), "rect -1 -1 -1 -1");

    // The display shows the original image as it starts: 512 x 480, 8-bit grey, black.
    const ImageData& shown = station.display->shown;
    EXPECT_EQ(shown.width(), 512);
    EXPECT_EQ(shown.height(), 480);
    EXPECT_EQ(shown.bitsPerPixel(), 8);
    EXPECT_EQ(shown.colorType(), 0);
}

TEST(frmMainStartUp, TheResultBoxIsAReadOnlyWrappingBoxWithAVerticalScrollBar)
{
    // The started station is needed because isVisible() on the scroll bar is true only once the
    // window itself is shown.
    StartedWorkstation station;
    ResultTextBox& result = *station.ui().txtResult;
    EXPECT_TRUE(result.isReadOnly());
    EXPECT_EQ(result.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(result.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(result.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(result.verticalScrollBar()->isVisible());
    // The policy is a set of bits, so this holds for any policy that includes reaching the box
    // with Tab, whether or not a click also focuses it.
    EXPECT_TRUE(result.focusPolicy() & Qt::TabFocus);

    // A long line wraps instead of scrolling sideways.
    result.setText(QString(400, u'x'));
    QCoreApplication::processEvents();
    // A plain text edit's layout measures its document height in lines, not pixels. One unwrapped
    // line gives 1.0, so anything above that means the 400 characters, which have no space to
    // break at, were split.
    EXPECT_GT(result.document()->documentLayout()->documentSize().height(), 1.0);
    EXPECT_FALSE(result.horizontalScrollBar()->isVisible());
}

TEST(frmMainStartUp, IsASizableWindowWithTheThreeBoxes)
{
    // Form_Load() is not called here: the flags, limits and size must already be right once the
    // window is constructed.
    RecordingWorkstation station;
    const Qt::WindowFlags flags = station.window->windowFlags();
    EXPECT_TRUE(flags & Qt::Window);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::MSWindowsFixedSizeDialogHint);
    // Zero and QWIDGETSIZE_MAX are Qt's defaults, meaning no limit. A fixed size would show up as
    // equal minimum and maximum sizes.
    EXPECT_EQ(station.window->minimumSize(), QSize(0, 0));
    EXPECT_EQ(station.window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // The client area as designed, 11595 x 9465 twips.
    EXPECT_EQ(station.window->size(), QSize(773, 631));
}

TEST(frmMainStartUp, WithAnEmptyVideoPathCallsNoCameraAndInitialisesTheDisplay)
{
    RecordingWorkstation station;
    ShowRecorder recorder(*station.window, station.log);
    station.videoConf->result.clear();
    station.window->Form_Load();

    // The log is compared as a whole, so order and absence count too: the window is visible before
    // the dialog opens, the display is initialised before it gets an image, and any camera call
    // would be an extra entry that fails the test.
    const Calls expected {
        "show: items 2 arrange0 grab disabled",
        "frmSelectVideoConfFile.showModal()",
        "frmSelectVideoConfFile.strVideoConfFilePath",
        "QelDisplayEx1.Initialize()",
        "QelDisplayEx1.SetImage(QelImageOrg)",
    };
    EXPECT_EQ(station.log.calls, expected);
    EXPECT_TRUE(station.messages->messages.empty());
    EXPECT_FALSE(station.window->ui.cmdGrab->isEnabled());
    EXPECT_FALSE(test::frmMainProbe(*station.window).blnVideoActive());
    EXPECT_EQ(describe(*test::frmMainProbe(*station.window).rectProcessArea()), "rect -1 -1 -1 -1");
}

TEST(frmMainStartUp, WithoutTheVideoDialogGoesFromTheShowToTheDisplay)
{
    // With no dialog to ask, both of its entries drop out of the expected log and the path stays
    // empty, as if none had been chosen.
    RecordingWorkstation station(RecordingWorkstation::Options {.withVideoDialog = false});
    ShowRecorder recorder(*station.window, station.log);
    station.window->Form_Load();

    const Calls expected {
        "show: items 2 arrange0 grab disabled",
        "QelDisplayEx1.Initialize()",
        "QelDisplayEx1.SetImage(QelImageOrg)",
    };
    EXPECT_EQ(station.log.calls, expected);
    EXPECT_TRUE(test::frmMainProbe(*station.window).strVideoConfFile().isEmpty());
    EXPECT_FALSE(station.window->ui.cmdGrab->isEnabled());
    EXPECT_EQ(describe(*test::frmMainProbe(*station.window).rectProcessArea()), "rect -1 -1 -1 -1");
}

TEST(frmMainStartUp, WithAVideoPathKeepsItAndStillEndsWithTheDisplay)
{
    RecordingWorkstation station;
    station.videoConf->result = QStringLiteral("/ZEMP_QEL/Video_IniFiles/camera.ini");
    station.window->Form_Load();

    EXPECT_EQ(test::frmMainProbe(*station.window).strVideoConfFile(),
        QStringLiteral("/ZEMP_QEL/Video_IniFiles/camera.ini"));
    const Calls& calls = station.log.calls;
    // Two entries are read from the front and two from the back. Four is the least size at which
    // the pairs do not overlap and size() - 2 stays in range.
    ASSERT_GE(calls.size(), 4u);
    // No ShowRecorder is installed in this test, so the log begins with the dialog and not with a
    // show entry.
    EXPECT_EQ(calls[0], "frmSelectVideoConfFile.showModal()");
    EXPECT_EQ(calls[1], "frmSelectVideoConfFile.strVideoConfFilePath");
    // Whatever the camera start-up does, it comes between the dialog and the display.
    EXPECT_EQ(calls[calls.size() - 2], "QelDisplayEx1.Initialize()");
    EXPECT_EQ(calls.back(), "QelDisplayEx1.SetImage(QelImageOrg)");
    EXPECT_EQ(describe(*test::frmMainProbe(*station.window).rectProcessArea()), "rect -1 -1 -1 -1");
}

// From step 4 on a failing step is skipped and the sequence goes on.
class frmMainStartUpResumes : public ::testing::TestWithParam<const char*> { };

// One expected log serves every parameter, because a failing call is still recorded and the later
// ones still follow. Even when showModal fails, the path is read next.
TEST_P(frmMainStartUpResumes, PastAFailingStep)
{
    RecordingWorkstation station;
    // Failures are named without the parentheses that the log entries carry:
    // "QelDisplayEx1.Initialize" here makes the call logged as "QelDisplayEx1.Initialize()" fail.
    station.log.failing = {GetParam()};
    station.window->Form_Load();

    const Calls expected {
        "frmSelectVideoConfFile.showModal()",
        "frmSelectVideoConfFile.strVideoConfFilePath",
        "QelDisplayEx1.Initialize()",
        "QelDisplayEx1.SetImage(QelImageOrg)",
    };
    EXPECT_EQ(station.log.calls, expected);
    EXPECT_TRUE(station.window->isVisible());
    ASSERT_TRUE(test::frmMainProbe(*station.window).rectProcessArea());
    EXPECT_EQ(describe(*test::frmMainProbe(*station.window).rectProcessArea()), "rect -1 -1 -1 -1");
    EXPECT_TRUE(test::frmMainProbe(*station.window).strVideoConfFile().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EachStep, frmMainStartUpResumes,
    ::testing::Values("frmSelectVideoConfFile.showModal",
        "frmSelectVideoConfFile.strVideoConfFilePath", "QelDisplayEx1.Initialize",
        "QelDisplayEx1.SetImage"),
    [](const auto& info) {
        std::string name = info.param;
        // GoogleTest accepts only letters, digits and underscores in a parameter's name, so
        // "QelDisplayEx1.SetImage" becomes "QelDisplayEx1_SetImage".
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// Every control that shows text asks for the design's font.
TEST(frmMainStartUp, EveryTextControlAsksForMsSansSerif)
{
    RecordingWorkstation station;
    const frmMainControls& ui = station.window->ui;
    // The option buttons are left out because their text is empty. A new control that shows text
    // has to be added by hand, as nothing here searches for it.
    const std::vector<QWidget*> textControls {ui.cmdGrab, ui.cmdLoadImage, ui.Frame2, ui.Label1,
        ui.txtBinLevel, ui.cmdApplyBinLevel, ui.Frame1, ui.Label2, ui.txtDivideNum, ui.Label3,
        ui.txtMaxSize, ui.Label4, ui.txtMinSize, ui.Label5, ui.cboColor, ui.Frame3, ui.chkWndTouch,
        ui.cmdClear, ui.cmdExeRegion, ui.cmdExecute, ui.cmdSaveImage, ui.txtResult};
    for (QWidget* control : textControls) {
        SCOPED_TRACE(control->metaObject()->className());
        const QFont font = control->font();
        // QFont::family() returns the family asked for, not the one the system substitutes, so the
        // check also passes where the font is not installed.
        EXPECT_EQ(font.family(), QStringLiteral("MS Sans Serif"));
        // The size is fractional, so pointSizeF() is needed; pointSize() would give a whole
        // number.
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
        EXPECT_EQ(font.weight(), QFont::Normal);
        EXPECT_FALSE(font.italic());
        EXPECT_FALSE(font.underline());
        EXPECT_FALSE(font.strikeOut());
    }
    // The window itself keeps the application's font.
    EXPECT_EQ(station.window->font(), QApplication::font());
}

TEST(frmMainStartUp, LabelsAndBoxesAreAlignedAsDesigned)
{
    RecordingWorkstation station;
    const frmMainControls& ui = station.window->ui;
    // An alignment also carries vertical bits, such as the centring a QLabel has by default. They
    // are masked off so that the comparisons see the horizontal part alone.
    const auto horizontal
        = [](Qt::Alignment alignment) { return alignment & Qt::AlignHorizontal_Mask; };
    EXPECT_EQ(horizontal(ui.Label1->alignment()), Qt::AlignRight);
    EXPECT_EQ(horizontal(ui.Label2->alignment()), Qt::AlignHCenter);
    EXPECT_EQ(horizontal(ui.Label3->alignment()), Qt::AlignLeft);
    EXPECT_EQ(horizontal(ui.Label4->alignment()), Qt::AlignRight);
    EXPECT_EQ(horizontal(ui.Label5->alignment()), Qt::AlignLeft);
    for (QLineEdit* box : {ui.txtBinLevel, ui.txtDivideNum, ui.txtMaxSize, ui.txtMinSize})
        EXPECT_EQ(horizontal(box->alignment()), Qt::AlignRight);

    // "Number of division" breaks onto a second line inside Label2's two-line height.
    ASSERT_TRUE(ui.Label2->wordWrap());
    const QFontMetrics metrics(ui.Label2->font());
    // The label's own width forces the break, while the height of 1000 merely leaves room. The
    // result must be taller than one line, which proves the wrap, yet no taller than the label, or
    // the second line would be cut off.
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, ui.Label2->width(), 1000),
        Qt::TextWordWrap | Qt::AlignHCenter, ui.Label2->text());
    EXPECT_GT(wrapped.height(), metrics.height());
    EXPECT_LE(wrapped.height(), ui.Label2->height());
}

TEST(frmMainStartUp, NoButtonIsTheDefaultOrCancelButton)
{
    StartedWorkstation station;
    const QList<QPushButton*> buttons = station.window->findChildren<QPushButton*>();
    // Without the count, the loop below would pass on an empty list. A button added to the window
    // has to be counted here and in the test of Enter and Escape, which expects seven as well.
    EXPECT_EQ(buttons.size(), 7);
    for (QPushButton* button : buttons) {
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
        // A QPushButton that is default or auto-default is clicked by Enter while it has the
        // focus, so both properties must be off for Enter to trigger no command.
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    }
}

} // namespace
} // namespace qel::test
