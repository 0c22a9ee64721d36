#pragma once

#include "sizewindow/SizeMeasurement.h"

#include <QAbstractTableModel>

#include <memory>

namespace qel {

// The kept particles of a measurement as a table, one row per particle in numbering order:
// number, area, ECD, Feret max, Feret min, circularity, aspect ratio, centroid x and y (pixel
// units), then, with a scale, area, ECD, Feret max and Feret min in micrometres. The display
// role gives the text, sortRole the number to sort by. Rows are computed when asked for, so a
// table of 100,000 particles costs nothing until it is shown.
class ParticleTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int sortRole = Qt::UserRole;

    explicit ParticleTableModel(QObject* parent = nullptr);

    // Null: an empty table.
    void setMeasurement(std::shared_ptr<const SizeMeasurement> measurement);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    double valueAt(int row, int column) const;

    std::shared_ptr<const SizeMeasurement> m_measurement;
};

} // namespace qel
