#pragma once

// The workstation with its real components on a generated image of known particles, and the
// operator's ways into the size window: right-click menus and keys.

#include "tests/support/ParticleImage.h"
#include "tests/support/Recording.h"
#include "tests/support/frmMainProbe.h"

#include "app/SizeWindowLink.h"
#include "imaging/widgets/DisplayWidget.h"
#include "sizewindow/SizeWindow.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QList>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qel::test {

// Six particles pass the default area filter (5 to 300); 4 and 301 do not.
inline const std::vector<int> knownAreas {4, 5, 19, 20, 150, 299, 300, 301};

struct RealWorkstation {
    explicit RealWorkstation(Components components = Components::standard())
    {
        Surroundings surroundings;
        auto recording = std::make_unique<RecordingOperator>(log);
        messages = recording.get();
        surroundings.messages = std::move(recording);
        auto load = std::make_unique<RecordingFileLoadDialog>(log);
        fileLoad = load.get();
        surroundings.fileLoad = std::move(load);
        window = std::make_unique<frmMain>(std::move(components), std::move(surroundings));
        window->Form_Load();
        frmMainProbe(*window).QelImageOrg().data() = greyImageWith(200, 60, particles);
        frmMainProbe(*window).QelDisplayEx1().SetImage(frmMainProbe(*window).QelImageOrg());
    }

    SizeWindow* sizeWindow() const { return window->sizeWindow().window(); }
    DisplayWidget& display() const
    {
        return dynamic_cast<DisplayWidget&>(frmMainProbe(*window).QelDisplayEx1());
    }
    // The particles the analyser keeps, in its numbering order (by the default order, which
    // here is the order of the grid).
    std::vector<DrawnParticle> kept() const
    {
        return std::vector<DrawnParticle>(particles.begin() + 1, particles.end() - 1);
    }

    const std::vector<DrawnParticle> particles = particlesOnGrid(200, 24, knownAreas);
    CallLog log;
    RecordingOperator* messages = nullptr;
    RecordingFileLoadDialog* fileLoad = nullptr;
    std::unique_ptr<frmMain> window;
};

// Writes `grey` as an 8-bit grey bitmap; false when it cannot be written.
inline bool writeGreyBitmap(const ImageData& grey, const QString& path)
{
    QImage picture(grey.width(), grey.height(), QImage::Format_Indexed8);
    QList<QRgb> ramp;
    for (int level = 0; level < 256; ++level)
        ramp.push_back(qRgb(level, level, level));
    picture.setColorTable(ramp);
    for (int y = 0; y < grey.height(); ++y)
        std::copy(grey.row(y), grey.row(y) + grey.width(), picture.scanLine(y));
    return picture.save(path, "BMP");
}

// Right-clicks `target` (a context menu request from the mouse, as the platform sends it) and
// triggers the entry `caption` of the menu that pops up. False when no such entry came up.
inline bool chooseFromContextMenu(QWidget& target, const QString& caption)
{
    const QPoint at(target.width() / 2, target.height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target.mapToGlobal(at));
    QApplication::sendEvent(&target, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == caption)
            chosen = action;
    }
    menu->close();
    if (!chosen)
        return false;
    chosen->trigger();
    return true;
}

} // namespace qel::test
