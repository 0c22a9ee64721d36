/*
 * Rebuilds a one-column tree from the disk each time a path is set: the chain of ancestors first,
 * then the path's subfolders. Each item carries its full path under pathRole, and opening an item
 * feeds that path back into setPath. The folder is checked for listing before m_path or the items
 * are touched, so a failure leaves both as they were.
 */
#include "dialogs/FolderList.h"

#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

namespace qel {

namespace {

constexpr int pathRole = Qt::UserRole;

} // namespace

FolderList::FolderList(const VolumeSource& volumes, QWidget* parent)
    : QTreeWidget(parent)
    , m_volumes(volumes ? volumes() : std::vector<Volume> {})
{
    setAccessibleName(QStringLiteral("Folder"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setIndentation(12);
    connect(
        this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { open(item); });
    if (!setPath(QDir::currentPath()))
        setPath(QStringLiteral("/"));
}

// Gives a volume's root in that volume's own spelling and any other path merely cleaned. Both
// sides are cleaned before comparing, so a closing slash makes no difference, and setPath can
// compare the results as plain strings.
QString FolderList::normalised(const QString& path) const
{
    const QString clean = cleanAbsolutePath(path);
    for (const Volume& volume : m_volumes) {
        if (cleanAbsolutePath(volume.rootPath) == clean)
            return volume.rootPath;
    }
    return clean;
}

bool FolderList::setPath(const QString& path, PlatformError* error)
{
    const QString folder = normalised(path);
    if (const std::optional<PlatformError> failure = listingFailure(folder)) {
        if (error)
            *error = *failure;
        return false;
    }
    const bool changed = folder != m_path;
    m_path = folder;
    fill();
    // Emitted after fill(), so a handler finds the path and the entries already in agreement.
    if (changed)
        Q_EMIT pathChanged(m_path);
    return true;
}

QString FolderList::highlightedPath() const
{
    const QTreeWidgetItem* item = currentItem();
    return item ? item->data(0, pathRole).toString() : m_path;
}

void FolderList::fill()
{
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The chain of ancestors, from the root of the volume that holds the path.
    const std::optional<Volume> holder = volumeHolding(m_volumes, m_path);
    QString root = holder ? holder->rootPath : QStringLiteral("/");
    auto* item = new QTreeWidgetItem(this, QStringList {root});
    item->setData(0, pathRole, root);
    item->setIcon(0, openIcon);
    // Cutting by the cleaned root's length works with or without its closing slash: for root
    // "/media/usb/" the first 10 characters of "/media/usb/a/b" go, leaving "/a/b" and the names
    // "a" and "b". For the root itself no names remain, and the root item becomes the current one.
    const QString below = m_path.mid(cleanAbsolutePath(root).size());
    QString folder = cleanAbsolutePath(root);
    const QStringList names = below.split(u'/', Qt::SkipEmptyParts);
    for (const QString& name : names) {
        folder = endsInSeparator(folder) ? folder + name : folder + u'/' + name;
        item = new QTreeWidgetItem(item, QStringList {name});
        item->setData(0, pathRole, normalised(folder));
        item->setIcon(0, openIcon);
    }
    QTreeWidgetItem* current = item;

    const QStringList subfolders
        = QDir(m_path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders) {
        auto* child = new QTreeWidgetItem(current, QStringList {name});
        child->setData(0, pathRole,
            normalised(endsInSeparator(m_path) ? m_path + name : m_path + u'/' + name));
        child->setIcon(0, closedIcon);
    }
    // The operator cannot expand items, so without this the levels below the root would stay out
    // of sight.
    expandAll();
    setCurrentItem(current);
    scrollToItem(current);
}

void FolderList::open(QTreeWidgetItem* item)
{
    if (!item)
        return;
    PlatformError error;
    // Success deletes all the items, this one included, so item must not be used after the call;
    // the path passed in is a separate string.
    if (!setPath(item->data(0, pathRole).toString(), &error))
        Q_EMIT openFailed(error);
}

void FolderList::drawBranches(QPainter*, const QRect&, const QModelIndex&) const
{
    // The tree is always fully open; expand arrows would only suggest otherwise.
}

void FolderList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open(currentItem());
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace qel
