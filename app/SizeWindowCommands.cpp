/*
 * Wires the size distribution window into the main window. The link object receives callbacks for
 * the data it needs, and a shortcut, the display's menu and the result box's menu all lead to its
 * open slot.
 */
#include "app/frmMain.h"

#include "app/SizeWindowLink.h"
#include "imaging/rendering/DisplayPicture.h"
#include "imaging/widgets/DisplayWidget.h"

#include <QMenu>
#include <QPointer>
#include <QShortcut>

#include <memory>

namespace qel {

namespace {

using namespace Qt::StringLiterals;

const QString sizeDistributionCaption = u"Size distribution…"_s;

// Shows `menu` at `at` in `owner`'s coordinates and deletes it once closed.
void popUp(QMenu* menu, QWidget* owner, QPoint at)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup returns at once, while the menu is still showing, so the menu must be a heap object
    // that outlives this call.
    menu->popup(owner->mapToGlobal(at));
}

} // namespace

void frmMain::connectSizeWindow()
{
    SizeWindowLink::Sources sources;
    // The callbacks read the members when called, so the link sees the configuration path and
    // image of that moment, not those of start-up.
    sources.configurationFile = [this] { return strVideoConfFile; };
    sources.originalPicture = [this] { return pictureOf(QelImageOrg.data()); };
    sources.imageSize = [this] { return QSize(QelImageOrg.Width(), QelImageOrg.Height()); };
    sources.greyLevels = [this] { return greyHistogramOf(QelImageOrg.data()); };
    // The link becomes a Qt child of this window, which deletes it. The display argument is null
    // when the display is not a DisplayWidget.
    m_sizeWindow = new SizeWindowLink(
        *this, dynamic_cast<DisplayWidget*>(ui.QelDisplayEx1), std::move(sources));
    SizeWindowLink* link = m_sizeWindow;

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, link, &SizeWindowLink::open);

    // The display's own menu and the result box's menu, each with the window's entry.
    if (auto* display = dynamic_cast<DisplayWidget*>(ui.QelDisplayEx1)) {
        display->contextMenu()->addSeparator();
        display->contextMenu()->addAction(sizeDistributionCaption, link, &SizeWindowLink::open);
    }
    ResultTextBox* result = ui.txtResult;
    result->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(result, &QWidget::customContextMenuRequested, this, [result, link](QPoint at) {
        QMenu* menu = result->createStandardContextMenu(at);
        // Reparenting with one argument would reset the window flags and lose the popup type, so
        // the current flags are passed along.
        menu->setParent(result, menu->windowFlags());
        menu->addSeparator();
        menu->addAction(sizeDistributionCaption, link, &SizeWindowLink::open);
        popUp(menu, result, at);
    });
}

void frmMain::readConfigurationScale()
{
    // The link is used unchecked, so connectSizeWindow has to run first.
    m_sizeWindow->configurationRead();
}

} // namespace qel
