#pragma once

#include <QString>

namespace qel {

// The path-returning modal dialogs as the main window's commands use them: set the input
// properties, show the dialog modally, then read the result; the empty string means that
// nothing was chosen. One object per dialog lives for the whole run; its window is created
// when first touched and destroyed when it closes, while the stored values survive.

// The file open dialog (frmFileLoad).
class FileLoadDialog {
public:
    virtual ~FileLoadDialog() = default;
    virtual void strPattern(const QString& pattern) = 0;
    virtual void showModal() = 0;
    virtual QString strFilePath() const = 0;
};

// The file save dialog (frmFileSave).
class FileSaveDialog {
public:
    virtual ~FileSaveDialog() = default;
    virtual void strPattern(const QString& pattern) = 0;
    virtual void strDefaultExtension(const QString& extension) = 0;
    virtual void showModal() = 0;
    virtual QString strFilePath() const = 0;
};

// The video configuration dialog (frmSelectVideoConfFile).
class VideoConfDialog {
public:
    virtual ~VideoConfDialog() = default;
    virtual void showModal() = 0;
    virtual QString strVideoConfFilePath() const = 0;
    virtual void strVideoConfFilePath(const QString& path) = 0;
};

} // namespace qel
