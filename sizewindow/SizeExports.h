#pragma once

#include "sizewindow/SizeChart.h"
#include "sizewindow/SizeMeasurement.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <string>

namespace qel {

// The chart alone as a PNG of `size` logical pixels at `devicePixelRatio` (2 for a picture
// as sharp as on a 200 % screen).
QByteArray chartPng(const SizeMeasurement& measurement, const CumulativeCurves& curves, QSize size,
    double devicePixelRatio);

// The whole result on one A4 page as a PDF: the title, the image's name, the date, the
// program's version, the chart and the statistics with the settings of the run.
// `date`: as the operator reads it, e.g. "2026-12-24 08:15".
QByteArray pdfReport(
    const SizeMeasurement& measurement, const CumulativeCurves& curves, const QString& date);

// Writes `bytes` to `path` through the safe save (the old file stays whole on failure). On
// failure, the reason for the operator; empty on success.
QString saveExport(const QString& path, const QByteArray& bytes);

} // namespace qel
