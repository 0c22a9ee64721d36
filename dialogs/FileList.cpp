#include "dialogs/FileList.h"

#include "dialogs/Volumes.h"

#include <QDir>

namespace qel {

namespace {

// The name filters of a pattern: ";"-separated, blanks around each ignored, "*.*" (and an
// empty pattern) meaning every file.
QStringList nameFiltersOf(const QString& pattern)
{
    QStringList filters;
    const QStringList parts = pattern.split(u';', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString filter = part.trimmed();
        if (filter == u"*.*")
            filters << QStringLiteral("*");
        else if (!filter.isEmpty())
            filters << filter;
    }
    if (filters.isEmpty())
        filters << QStringLiteral("*");
    return filters;
}

} // namespace

FileList::FileList(QWidget* parent)
    : QListWidget(parent)
{
    setAccessibleName(QStringLiteral("File"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_filling || !hasSelection())
            return;
        m_notifiedSincePress = true;
        Q_EMIT fileClicked(fileName());
    });
    // A click on the file already selected changes no selection, yet it is a click: the save
    // dialog copies the name again over whatever was typed since.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (!m_notifiedSincePress && item->isSelected())
            Q_EMIT fileClicked(fileName());
    });
    if (!setPath(QDir::currentPath()))
        setPath(QStringLiteral("/"));
}

FileList::~FileList()
{
    // The item view's teardown may report selection changes; they are no clicks.
    blockSignals(true);
}

void FileList::mousePressEvent(QMouseEvent* event)
{
    m_notifiedSincePress = false;
    QListWidget::mousePressEvent(event);
}

bool FileList::setPath(const QString& path, PlatformError* error)
{
    QString folder = cleanAbsolutePath(path);
    if (path.endsWith(u'/') && !folder.endsWith(u'/'))
        folder += u'/';
    if (const std::optional<PlatformError> failure = listingFailure(folder)) {
        if (error)
            *error = *failure;
        return false;
    }
    m_path = folder;
    fill();
    return true;
}

void FileList::setPattern(const QString& pattern)
{
    m_pattern = pattern;
    fill();
}

bool FileList::hasSelection() const
{
    return !selectedItems().isEmpty();
}

QString FileList::fileName() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

bool FileList::selectFile(const QString& name)
{
    for (int row = 0; row < count(); ++row) {
        if (item(row)->text() == name) {
            if (item(row)->isSelected())
                Q_EMIT fileClicked(name); // no selection change, but a click
            else
                setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return false;
}

QStringList FileList::fileNames() const
{
    QStringList names;
    for (int row = 0; row < count(); ++row)
        names << item(row)->text();
    return names;
}

void FileList::fill()
{
    m_filling = true;
    clear();
    QDir folder(m_path);
    folder.setNameFilters(nameFiltersOf(m_pattern));
    // Without QDir::CaseSensitive the name filters ignore case; without QDir::Hidden dot files
    // stay out.
    folder.setFilter(QDir::Files);
    folder.setSorting(QDir::Name | QDir::IgnoreCase);
    addItems(folder.entryList());
    setCurrentRow(-1, QItemSelectionModel::Clear);
    m_filling = false;
}

} // namespace qel
