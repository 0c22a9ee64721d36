/*
 * Presents a shared, read-only measurement to Qt views. Each cell goes through valueAt, which
 * computes one number from the particle's measures; data hands it out raw for sorting or as text
 * for display. Whether the measurement has a scale decides how many columns exist, and the bounds
 * checks in data and headerData follow from that count.
 */
#include "sizewindow/ParticleTableModel.h"

#include <array>

namespace qel {

namespace {

using namespace Qt::StringLiterals;

// The order is the column order on screen and the index into columnTitles, so a new column needs
// its title at the same place. The micrometre columns have to stay last, because leaving them out
// is done by shortening the count.
enum Column {
    Number,
    Area,
    Ecd,
    FeretMax,
    FeretMin,
    Circularity,
    AspectRatio,
    CentroidX,
    CentroidY,
    AreaUm2,
    EcdUm,
    FeretMaxUm,
    FeretMinUm,
    ColumnsWithScale,
};
constexpr int columnsWithoutScale = AreaUm2;

const std::array<QString, ColumnsWithScale> columnTitles {
    u"No."_s,
    u"Area (px)"_s,
    u"ECD (px)"_s,
    u"Feret max (px)"_s,
    u"Feret min (px)"_s,
    u"Circularity"_s,
    u"Aspect ratio"_s,
    u"Centroid x"_s,
    u"Centroid y"_s,
    u"Area (µm²)"_s,
    u"ECD (µm)"_s,
    u"Feret max (µm)"_s,
    u"Feret min (µm)"_s,
};

} // namespace

ParticleTableModel::ParticleTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ParticleTableModel::setMeasurement(std::shared_ptr<const SizeMeasurement> measurement)
{
    // The reset tells attached views to drop their indexes, as both the row and the column count
    // may change with the measurement.
    beginResetModel();
    m_measurement = std::move(measurement);
    endResetModel();
}

int ParticleTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    if (parent.isValid() || !m_measurement)
        return 0;
    return int(m_measurement->kept.size());
}

int ParticleTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_measurement && m_measurement->context.scale ? ColumnsWithScale : columnsWithoutScale;
}

double ParticleTableModel::valueAt(int row, int column) const
{
    const auto index = std::size_t(row);
    const ParticleMeasures& measures = m_measurement->measures[index];
    const BlobResult& particle = m_measurement->kept[index];
    // The fallback of 1 matters only to the micrometre columns, which columnCount leaves out
    // without a scale.
    const double scale = m_measurement->micrometresPerPixel().value_or(1);
    switch (Column(column)) {
    case Number:
        return row + 1;
    case Area:
        return measures.area;
    case Ecd:
        return measures.ecd;
    case FeretMax:
        return measures.feretMax;
    case FeretMin:
        return measures.feretMin;
    case Circularity:
        return measures.circularity;
    case AspectRatio:
        return measures.aspectRatio;
    case CentroidX:
        return particle.centroidX;
    case CentroidY:
        return particle.centroidY;
    case AreaUm2:
        // An area takes the scale twice: 100 px at 0.5 µm per pixel are 25 µm².
        return measures.area * scale * scale;
    case EcdUm:
        return measures.ecd * scale;
    case FeretMaxUm:
        return measures.feretMax * scale;
    case FeretMinUm:
        return measures.feretMin * scale;
    case ColumnsWithScale:
        break;
    }
    return 0;
}

QVariant ParticleTableModel::data(const QModelIndex& index, int role) const
{
    if (!m_measurement || !index.isValid() || index.row() >= rowCount()
        || index.column() >= columnCount())
        return {};
    if (role == sortRole)
        return valueAt(index.row(), index.column());
    if (role == Qt::DisplayRole) {
        const double value = valueAt(index.row(), index.column());
        // Ten digits keep large particle numbers whole; with six, 1234567 would read 1.23457e+06.
        return QString::number(value, 'g', index.column() == Number ? 10 : 6);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant ParticleTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0
        || section >= columnCount())
        return {};
    return columnTitles[std::size_t(section)];
}

} // namespace qel
