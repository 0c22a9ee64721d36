// The size window's particle table is the one qelmeasure --particles writes for the same image
// and settings, byte for byte.
#include "tests/size_window/SizeWindowTesting.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <ostream>
#include <string>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

struct TableCase {
    const char* name;
    bool calibrated; // through a calibration file, in the window and on the command line
};

void PrintTo(const TableCase& row, std::ostream* out)
{
    *out << row.name;
}

class ParticleTableAsQelmeasure : public ::testing::TestWithParam<TableCase> { };

TEST_P(ParticleTableAsQelmeasure, IsTheSameBytes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    RealWorkstation station;
    const QString image = folder.filePath(u"particles.bmp"_s);
    ASSERT_TRUE(writeGreyBitmap(frmMainProbe(*station.window).QelImageOrg().data(), image));
    const QString calibration = folder.filePath(u"scale.ini"_s);
    {
        QFile file(calibration);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Calibration]\r\nMicrometresPerPixel=0.37\r\nMethod=entered\r\n"
                   "Reference=stage micrometer\r\nDate=2026-12-01\r\n");
    }

    // The window: the bitmap loaded, Execute with the main window's defaults, the export.
    station.fileLoad->result = image;
    station.window->cmdLoadImage_Click();
    station.window->sizeWindow().open();
    if (GetParam().calibrated)
        station.window->sizeWindow().useCalibrationFile(calibration);
    station.window->cmdExecute_Click();
    ASSERT_NE(station.sizeWindow()->measurement(), nullptr);
    const QString exported = folder.filePath(u"window.csv"_s);
    station.sizeWindow()->setSavePathChooser(
        [&](const QString&, const QString&) { return exported; });
    station.sizeWindow()->exportParticleCsv();

    // qelmeasure with the same settings (its defaults are the window's).
    const QString written = folder.filePath(u"qelmeasure.csv"_s);
    QStringList arguments {u"--particles"_s, written};
    if (GetParam().calibrated)
        arguments << u"--calibration"_s << calibration;
    arguments << image;
    QProcess qelmeasure;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, u"C"_s);
    qelmeasure.setProcessEnvironment(environment);
    qelmeasure.start(QString::fromUtf8(QELMEASURE_PATH), arguments);
    ASSERT_TRUE(qelmeasure.waitForFinished(60000));
    ASSERT_EQ(qelmeasure.exitCode(), 0) << qelmeasure.readAllStandardError().toStdString();

    const QByteArray fromQelmeasure = contentsOf(written);
    ASSERT_FALSE(fromQelmeasure.isEmpty());
    EXPECT_EQ(fromQelmeasure.count("\r\n"), 7); // the header and six particles
    EXPECT_EQ(GetParam().calibrated, fromQelmeasure.contains("ecd_um"));
    EXPECT_EQ(contentsOf(exported).toStdString(), fromQelmeasure.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Scales, ParticleTableAsQelmeasure,
    ::testing::Values(TableCase {"InPixels", false}, TableCase {"Calibrated", true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel::test
