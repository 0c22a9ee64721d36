// The whole Execute command (binarize, display, detect, draw, count, report) on a 4096 x 4096
// grey image with 19,881 particles, offscreen, and qelmeasure on the same file as a whole
// process. The counter "detection_ms" is the analyser's Execute alone (what the report's time
// shows); "rest_ms" is everything else the command does, the share to keep small.
#include "app/frmMain.h"
#include "imaging/core/detection/SteadyClockCounter.h"
#include "tests/support/ParticleImage.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace qel {
namespace {

using test::greyImageWith;
using test::particlesOnGrid;

constexpr int side = 4096;

// Areas 5 to 300 in turn, so that every class of the defaults counts something.
ImageData particleImage()
{
    std::vector<int> areas;
    const int perSide = (side - 2) / 29;
    for (int i = 0; i < perSide * perSide; ++i)
        areas.push_back(5 + (i * 37) % 296);
    return greyImageWith(side, side, particlesOnGrid(side, 29, areas));
}

// The real counter, remembering what it last reported.
class RememberingCounter final : public QelPerformanceCounter {
public:
    void Start() override { m_counter.Start(); }
    void GetTime(double& elapsed) override
    {
        m_counter.GetTime(elapsed);
        last = elapsed;
    }
    double last = 0;

private:
    SteadyClockCounter m_counter;
};

class NoteMessages final : public Operator {
public:
    void message(const QString& prompt, MessageIcon, const QString&) override { last = prompt; }
    QString last;
};

void runExecute(benchmark::State& state, bool repaint)
{
    Components components = Components::standard();
    auto counter = std::make_unique<RememberingCounter>();
    RememberingCounter& clock = *counter;
    components.QelPerformanceCounter1 = std::move(counter);
    Surroundings surroundings;
    auto messages = std::make_unique<NoteMessages>();
    NoteMessages& seen = *messages;
    surroundings.messages = std::move(messages);
    QelImage& original = *components.QelImageOrg; // the window owns it from here on
    frmMain window(std::move(components), std::move(surroundings));
    window.Form_Load();
    original.data() = particleImage();

    double detection = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        window.cmdExecute_Click();
        if (repaint)
            window.ui.QelDisplayEx1->repaint();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
        detection += clock.last;
    }
    if (!seen.last.isEmpty()) {
        state.SkipWithError(seen.last.toStdString().c_str());
        return;
    }
    const double runs = double(state.iterations());
    state.counters["detection_ms"] = detection / runs;
    state.counters["rest_ms"] = (total - detection) / runs;
    state.SetLabel(window.ui.txtResult->text().section(u'\n', 1, 1).trimmed().toStdString());
}

void Execute(benchmark::State& state)
{
    runExecute(state, false);
}
BENCHMARK(Execute)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same, with the display's repaint that follows on the screen.
void ExecuteAndRepaint(benchmark::State& state)
{
    runExecute(state, true);
}
BENCHMARK(ExecuteAndRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// qelmeasure reading the same image from a bitmap file, as a whole process.
void QelMeasureProcess(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("particles.bmp"));
    const ImageData grey = particleImage();
    QImage picture(side, side, QImage::Format_Indexed8);
    QList<QRgb> ramp;
    for (int level = 0; level < 256; ++level)
        ramp.push_back(qRgb(level, level, level));
    picture.setColorTable(ramp);
    for (int y = 0; y < side; ++y)
        std::copy(grey.row(y), grey.row(y) + side, picture.scanLine(y));
    if (!picture.save(path, "BMP")) {
        state.SkipWithError("cannot write the bitmap");
        return;
    }
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral(QELMEASURE_PATH), {path});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().toStdString().c_str());
            return;
        }
    }
}
BENCHMARK(QelMeasureProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace qel
