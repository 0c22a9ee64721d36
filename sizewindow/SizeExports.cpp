/*
 * Turns a measurement and its curves into finished file contents in memory, and writes such bytes
 * to disk as a separate step. Both the PNG and the PDF draw their chart with paintSizeChart, on an
 * image or on a page, so they share the window's drawing code. Building and saving meet only in a
 * QByteArray, so the picture or report is complete before saveExport touches the target path.
 */
#include "sizewindow/SizeExports.h"

#include "imaging/core/bitmap/SafeFileWrite.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <span>

namespace qel {

namespace {

using namespace Qt::StringLiterals;

// The height a block of wrapped text takes in `width`.
double textHeight(const QPainter& painter, double width, const QString& text)
{
    // The height of 1e6 is just a bound that text does not reach: only the width makes it wrap,
    // and the bounding rectangle gives the height used.
    const QFontMetricsF metrics(painter.font());
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

} // namespace

QByteArray chartPng(const SizeMeasurement& measurement, const CumulativeCurves& curves, QSize size,
    double devicePixelRatio)
{
    // The image has size times ratio real pixels, while the ratio set on it lets the painter go on
    // in logical units: 800 x 500 at 2 gives 1600 x 1000 pixels, drawn as 800 x 500.
    QImage image(size * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&image);
        paintSizeChart(painter, QRectF(QPointF(0, 0), QSizeF(size)), &measurement, &curves);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pdfReport(
    const SizeMeasurement& measurement, const CumulativeCurves& curves, const QString& date)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter goes before the writer at the end of this scope, and both before the return,
        // so the PDF is finished when its bytes are handed over.
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
            QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        writer.setResolution(300);
        writer.setTitle(u"Particle size distribution"_s);
        writer.setCreator(u"QELSample "_s + QString::fromStdString(programVersion()));

        QPainter painter(&writer);
        // The painter works in the writer's dots; fonts are sized in points all the same.
        const double point = writer.resolution() / 72.0;
        // Width and height are those inside the margins, so the page starts at (0, 0). At 300 dots
        // per inch a point is about 4.17 dots, and a gap of 6 points is 25 dots.
        const QRectF page(0, 0, writer.width(), writer.height());

        QFont title = painter.font();
        title.setPointSizeF(16);
        title.setBold(true);
        QFont body = painter.font();
        body.setPointSizeF(9.5);

        double y = page.top();
        painter.setFont(title);
        const QString heading = u"Particle size distribution"_s;
        const double headingHeight = textHeight(painter, page.width(), heading);
        painter.drawText(QRectF(page.left(), y, page.width(), headingHeight),
            Qt::AlignLeft | Qt::AlignTop, heading);
        y += headingHeight + 6 * point;

        painter.setFont(body);
        const QString header = u"Image: "_s + QString::fromStdString(measurement.context.imageName)
            + u"\nDate: "_s + date + u"\nProgram: QELSample "_s
            + QString::fromStdString(programVersion());
        const double headerHeight = textHeight(painter, page.width(), header);
        painter.drawText(QRectF(page.left(), y, page.width(), headerHeight),
            Qt::AlignLeft | Qt::TextWordWrap, header);
        y += headerHeight + 10 * point;

        // A4 is 210 mm wide, which leaves 180 mm between the margins and makes the chart about 112
        // mm high.
        const double chartHeight = page.width() * 0.62;
        paintSizeChart(
            painter, QRectF(page.left(), y, page.width(), chartHeight), &measurement, &curves);
        y += chartHeight + 12 * point;

        // Each line is measured with the body font still set on the painter, so a wrapped line
        // pushes the next one down by its full height.
        for (const QString& line : statisticsLines(measurement)) {
            const double height = textHeight(painter, page.width(), line);
            painter.drawText(QRectF(page.left(), y, page.width(), height),
                Qt::AlignLeft | Qt::TextWordWrap, line);
            y += height + 4 * point;
        }
    }
    return bytes;
}

QString saveExport(const QString& path, const QByteArray& bytes)
{
    // The length goes along with the pointer, so zero bytes inside a PNG or PDF do not cut the
    // data short.
    const auto failure = writeFileSafely(QFile::encodeName(path).toStdString(),
        std::span(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    if (!failure)
        return {};
    return u"\""_s + path + u"\" could not be written: "_s
        + QString::fromStdString(failure->reason);
}

} // namespace qel
