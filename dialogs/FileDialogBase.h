#pragma once

#include "common/Operator.h"
#include "dialogs/DialogWindowSlot.h"
#include "dialogs/FileDialogPlatform.h"
#include "dialogs/PathLists.h"
#include "dialogs/Twips.h"
#include "support/Guards.h"

#include <QLabel>
#include <QPushButton>
#include <QString>

#include <utility>

namespace qel {

// The controls every file dialog has, by the names the handlers use. The window owns them.
struct FileDialogControls {
    QLabel* Label2 = nullptr;
    DriveList* drvFile = nullptr;
    QLabel* Label3 = nullptr;
    FolderList* dirFile = nullptr;
    QLabel* Label1 = nullptr;
    FileList* filFile = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};

// What the file load and save dialogs share, so that each keeps only its own controls, layout
// and OK handler. Interface is the dialog interface the caller sees; ControlSet extends
// FileDialogControls with the dialog's own controls.
//
// The window is created (loaded, which runs the load handler) when a control is first touched,
// by strPattern, controls() or showModal, and destroyed when the dialog closes; the pattern and
// the result path live in the object. Every showing opens in the application's folder. Cancel
// and the window's close box hand back the empty string.
//
// Messages go to the Operator given at construction, which must outlive the dialog.
template <class Interface, class ControlSet> class FileDialogBase : public Interface {
public:
    // Stores the pattern ("*.*" until set), then applies it to the file list, loading the
    // window first when it is not loaded.
    void strPattern(const QString& pattern) override
    {
        m_pattern = pattern;
        controls().filFile->setPattern(pattern);
    }
    // Shows the window modally (loading it when needed); returns when it has closed.
    void showModal() override
    {
        firstFocus(controls())->setFocus(); // tab order 0
        m_window.showModal();
    }
    // The result path; reading it does not load the window.
    QString strFilePath() const override { return m_filePath; }

    bool isLoaded() const { return m_window.isLoaded(); }
    // The loaded window, or null; does not load it.
    PathDialogWindow* window() const { return m_window.window(); }
    // Touches the window's controls: loads the window when it is not loaded.
    const ControlSet& controls()
    {
        if (!m_window.isLoaded())
            load();
        return m_controls;
    }

    // The button handlers, as the buttons call them.
    virtual void cmdOK_Click() = 0;
    void cmdCancel_Click()
    {
        m_filePath.clear();
        unload();
    }

protected:
    FileDialogBase(Operator& messages, FileDialogPlatform platform)
        : m_messages(messages)
        , m_platform(std::move(platform))
    {
    }

    // Makes the window of a new loading, adds the dialog's controls to it and ends with
    // finishLoad.
    virtual void load() = 0;
    // The control that has the focus when the window is shown.
    virtual QWidget* firstFocus(const ControlSet& controls) const = 0;

    PathDialogWindow& makeWindow(
        const QString& caption, double clientWidthTwips, double clientHeightTwips)
    {
        return m_window.make(caption, clientWidthTwips, clientHeightTwips);
    }

    // The drive and folder lists with their labels, in the left column.
    void addDriveAndFolderLists(PathDialogWindow& window)
    {
        ControlSet& c = m_controls;
        c.Label2 = new QLabel(QStringLiteral("Drive"), &window);
        placeInTwips(c.Label2, 120, 120, 735, 255);
        c.drvFile = new DriveList(m_platform.volumes, &window);
        placeInTwips(c.drvFile, 120, 360, 3375, 315);
        c.Label3 = new QLabel(QStringLiteral("Folder"), &window);
        placeInTwips(c.Label3, 120, 840, 735, 195);
        c.dirFile = new FolderList(m_platform.volumes, &window);
        placeInTwips(c.dirFile, 120, 1080, 3375, 1890);
        c.Label2->setBuddy(c.drvFile);
        c.Label3->setBuddy(c.dirFile);
    }

    // The file list, in the right column.
    void addFileList(PathDialogWindow& window)
    {
        m_controls.filFile = new FileList(&window);
        placeInTwips(m_controls.filFile, 3600, 1080, 3375, 1845);
    }

    // OK and Cancel side by side along the bottom, OK's left edge at okLeftTwips. Neither is a
    // default button: Enter in a list must not close the window.
    void addCommandButtons(PathDialogWindow& window, double okLeftTwips)
    {
        ControlSet& c = m_controls;
        c.cmdOK = new QPushButton(QStringLiteral("OK"), &window);
        placeInTwips(c.cmdOK, okLeftTwips, 3060, 1455, 375);
        c.cmdCancel = new QPushButton(QStringLiteral("Cancel"), &window);
        placeInTwips(c.cmdCancel, okLeftTwips + 1560, 3060, 1455, 375);
        for (QPushButton* button : {c.cmdOK, c.cmdCancel}) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    }

    // Keeps the lists in step, connects OK, Cancel and the close box, then runs the load
    // handler.
    void finishLoad(PathDialogWindow& window)
    {
        ControlSet& c = m_controls;
        keepListsInStep(*c.drvFile, *c.dirFile, *c.filFile, m_messages, plainFailureNotice());
        QObject::connect(c.cmdOK, &QPushButton::clicked, &window,
            [this] { runHandler("OK", [this] { cmdOK_Click(); }); });
        QObject::connect(c.cmdCancel, &QPushButton::clicked, &window,
            [this] { runHandler("Cancel", [this] { cmdCancel_Click(); }); });
        QObject::connect(&window, &PathDialogWindow::closeBoxPressed, &window, [this] {
            // Nothing was chosen: the caller reads the empty result as such.
            m_filePath.clear();
            unload();
        });
        Form_Load();
    }

    // Closes with a result: the caller reads it from strFilePath.
    void unloadWith(const QString& filePath)
    {
        m_filePath = filePath;
        unload();
    }

    Operator& m_messages;
    ControlSet m_controls;

private:
    void Form_Load()
    {
        const QString applicationFolder = m_platform.applicationFolder();
        m_controls.filFile->setPattern(m_pattern);
        m_controls.drvFile->setDrive(applicationFolder);
        m_controls.dirFile->setPath(applicationFolder);
    }

    void unload()
    {
        m_controls = {};
        m_window.unload();
    }

    FileDialogPlatform m_platform;
    QString m_pattern = QStringLiteral("*.*");
    QString m_filePath;
    DialogWindowSlot m_window;
};

} // namespace qel
