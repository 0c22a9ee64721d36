#pragma once

#include "app/frmMain.h"

#include <QString>

#include <memory>

namespace qel::test {

// The tests' one way into the main window's components and window-level state, which the
// window keeps to itself. A probe is a view of one window and must not outlive it.
class frmMainProbe {
public:
    explicit frmMainProbe(frmMain& window)
        : m_window(window)
    {
    }

    QelDisplayEx& QelDisplayEx1() const { return m_window.QelDisplayEx1; }
    QelImage& QelImageOrg() const { return m_window.QelImageOrg; }
    QelImage& QelImageBin() const { return m_window.QelImageBin; }
    QelVideo& QelVideo1() const { return m_window.QelVideo1; }
    QelFileAccess& QelFileAccess1() const { return m_window.QelFileAccess1; }
    QelChangeImage& QelChangeImage1() const { return m_window.QelChangeImage1; }
    QelBlob& QelBlob1() const { return m_window.QelBlob1; }
    QelPerformanceCounter& QelPerformanceCounter1() const
    {
        return m_window.QelPerformanceCounter1;
    }
    QelROI& QelROI1() const { return m_window.QelROI1; }

    std::unique_ptr<QelRect>& rectProcessArea() const { return m_window.rectProcessArea; }
    bool& blnVideoActive() const { return m_window.blnVideoActive; }
    QString& strVideoConfFile() const { return m_window.strVideoConfFile; }

private:
    frmMain& m_window;
};

} // namespace qel::test
