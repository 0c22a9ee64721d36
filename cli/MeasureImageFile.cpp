#include "cli/MeasureImageFile.h"

#include "cli/OverlayCanvas.h"
#include "cli/ParticleTable.h"
#include "imaging/core/BlobAnalyser.h"
#include "imaging/core/BmpFileAccess.h"
#include "imaging/core/MemoryImage.h"
#include "imaging/core/SteadyClockCounter.h"
#include "imaging/core/ThresholdBinarizer.h"
#include "measurement/MeasurementRun.h"

#include <QLocale>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <optional>
#include <ostream>

namespace qel::cli {

namespace {

// The command line's side of the measurement: the first message is the failure, the
// threshold box does not exist, the report is kept until every file is written.
class CommandLineFrontEnd final : public MeasurementFrontEnd {
public:
    explicit CommandLineFrontEnd(bool wantsTable)
        : m_wantsTable(wantsTable)
    {
    }

    void message(const MeasurementMessage& message) override
    {
        if (!failure)
            failure = message.prompt;
    }
    void thresholdTextWritten(const std::string&) override { }
    void particlesFound(const QelBlobResults& results) override
    {
        if (m_wantsTable)
            table = particleTable(results);
    }
    void reportWritten(const std::string& text) override { report = text; }

    std::optional<std::string> failure;
    std::string table;
    std::string report;

private:
    bool m_wantsTable;
};

QString pathOf(const std::string& path)
{
    return QString::fromLocal8Bit(path);
}

// The overlay with a palette when it has few colours (a two-level image with its two draw
// colours has four): the same pixels, written as PNG several times faster than RGB.
QImage withPaletteIfFew(const QImage& picture)
{
    QImage indexed(picture.size(), QImage::Format_Indexed8);
    if (indexed.isNull() || picture.format() != QImage::Format_RGB32)
        return picture;
    QList<QRgb> colours;
    const int width = picture.width();
    const int height = picture.height();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        uchar* target = indexed.scanLine(y);
        qsizetype index = -1;
        QRgb current = 0;
        for (int x = 0; x < width; ++x) {
            if (index < 0 || current != line[x]) {
                current = line[x];
                index = colours.indexOf(line[x]);
                if (index < 0) {
                    if (colours.size() == 256)
                        return picture;
                    index = colours.size();
                    colours.push_back(line[x]);
                }
            }
            target[x] = uchar(index);
        }
    }
    indexed.setColorTable(colours);
    return indexed;
}

// Writes the whole file or nothing (the old file, if any, stays).
std::optional<std::string> writeFile(
    const std::string& path, const std::function<bool(QSaveFile&)>& write)
{
    QSaveFile file(pathOf(path));
    if (!file.open(QIODevice::WriteOnly) || !write(file) || !file.commit())
        return "Writing " + path + " went wrong: " + file.errorString().toStdString();
    return std::nullopt;
}

} // namespace

int measureImageFile(const MeasureOptions& options, std::ostream& out, std::ostream& err)
{
    MemoryImage original;
    MemoryImage binary;
    BmpFileAccess fileAccess;
    std::int32_t code = 0;
    try {
        fileAccess.FilePath(options.imagePath);
        fileAccess.LoadImage(original);
        fileAccess.GetLastError(code);
    } catch (const std::exception& failure) {
        err << "Reading went wrong: " << failure.what() << '\n';
        return exitFailure;
    }
    if (code != 0) {
        err << "Reading went wrong.(ErrCode=" << code << ")\n";
        return exitFailure;
    }
    // The workstation lets only 8-bit grey images in; a two-level file is measured as it is.
    if (!original.data().isGrey8() && original.BitsPerPixel() != 1) {
        err << imageDepthMessage().prompt << '\n';
        return exitFailure;
    }

    MeasurementInputs inputs;
    inputs.divisions = options.divisions;
    inputs.minimumArea = options.minimumArea;
    inputs.maximumArea = options.maximumArea;
    inputs.objectColor = options.whiteObjects ? "WHITE" : "BLACK";
    inputs.arrangeSelected[std::size_t(options.arrange)] = true;
    inputs.windowTouch = options.windowTouch;
    inputs.threshold = options.threshold;
    inputs.decimalSeparator = QLocale().decimalPoint().toStdString();

    OverlayCanvas canvas(options.overlayPath.has_value());
    ThresholdBinarizer binarizer;
    BlobAnalyser analyser;
    analyser.setMemoryBudget(options.memoryLimit);
    SteadyClockCounter counter;
    MeasurementComponents components {canvas, original, binary, binarizer, analyser, counter,
        [] { return std::make_unique<QelBlobResults>(); }};
    CommandLineFrontEnd frontEnd(options.particlesPath.has_value());
    const MeasurementEnd end = runMeasurement(inputs, options.processArea, components, frontEnd);
    if (frontEnd.failure) {
        err << *frontEnd.failure << '\n';
        return exitFailure;
    }
    if (end != MeasurementEnd::Reported) {
        err << "The report could not be made.\n";
        return exitFailure;
    }

    if (options.particlesPath) {
        const auto failure = writeFile(*options.particlesPath, [&](QSaveFile& file) {
            return file.write(frontEnd.table.data(), qint64(frontEnd.table.size()))
                == qint64(frontEnd.table.size());
        });
        if (failure) {
            err << *failure << '\n';
            return exitFailure;
        }
    }
    if (options.overlayPath) {
        const auto failure = writeFile(*options.overlayPath, [&](QSaveFile& file) {
            const QImage overlay = withPaletteIfFew(canvas.composedImage());
            return !overlay.isNull() && overlay.save(&file, "PNG");
        });
        if (failure) {
            err << *failure << '\n';
            return exitFailure;
        }
    }

    out.write(frontEnd.report.data(), std::streamsize(frontEnd.report.size()));
    out.flush();
    if (!out) {
        err << "Writing the report to standard output went wrong.\n";
        return exitFailure;
    }
    return exitSuccess;
}

} // namespace qel::cli
