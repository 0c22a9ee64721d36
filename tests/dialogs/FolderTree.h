#pragma once

// A throw-away folder tree for the list and dialog tests, and fake volumes rooted in it.

#include "dialogs/Volumes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>

// Readable failure output for QString.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qel::test {

class FolderTree {
public:
    FolderTree() { EXPECT_TRUE(m_dir.isValid()); }

    // The absolute path of a relative path in the tree, without a closing "/".
    QString path(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? m_dir.path() : m_dir.path() + u'/' + relative;
    }
    void makeFolder(const QString& relative) const { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    void makeFile(const QString& relative) const
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
        file.write("x");
    }
    void makeFiles(std::initializer_list<const char16_t*> relatives) const
    {
        for (const char16_t* relative : relatives)
            makeFile(QString::fromUtf16(relative));
    }

    // A volume rooted at a folder of the tree (which may be missing: a drive not ready).
    Volume volume(const QString& relative, const QString& label = QString()) const
    {
        return {path(relative) + u'/', label};
    }

private:
    QTemporaryDir m_dir;
};

} // namespace qel::test
