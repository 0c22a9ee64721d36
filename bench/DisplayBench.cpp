// Repaint and drawing costs of the image display at workstation sizes.
//
// RepaintUnchanged is an ordinary repaint (the cached view copied to the screen);
// RepaintAfterChange rebuilds the view after a drawing changed (sampling only the shown
// pixels); both are the figures to hold under 20 ms with a 4096 x 4096 image. ZoomStep and
// PanStep are one step of the operator's zoom (the wheel, about the pointer) or pan (a drag)
// and the repaint it causes, from the fitted view and from one image pixel per screen pixel:
// the figure to hold under 16 ms with a 16384 x 16384 image.
#include "imaging/core/image/MemoryImage.h"
#include "imaging/widgets/DisplayWidget.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace qel {
namespace {

constexpr int displayWidth = 773; // the display's area in the main window's default layout
constexpr int displayHeight = 593;

MemoryImage greyImage(int side)
{
    ImageData image(side, side, 8, 0);
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = image.row(y);
        for (int x = 0; x < side; ++x)
            row[x] = std::uint8_t((x ^ y) & 0xff);
    }
    return MemoryImage(std::move(image));
}

MemoryImage twoLevelImage(int side)
{
    ImageData image(side, side, 1, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; x += 3)
            image.setBit(x, y, true);
    return MemoryImage(std::move(image));
}

// Small round particles on a grid, like a well-dispersed sample: three runs each.
std::unique_ptr<QelBlobResults> gridParticles(int count, int side)
{
    auto store = std::make_shared<BlobResultStore>();
    const int perRow = side / 20;
    for (int index = 0; index < count; ++index) {
        const int x = 10 + 20 * (index % perRow);
        const int y = 10 + 20 * (index / perRow);
        BlobResult result;
        result.firstRun = std::uint32_t(store->runs.size());
        result.runCount = 3;
        store->runs.push_back({y - 1, x - 1, x + 1});
        store->runs.push_back({y, x - 2, x + 2});
        store->runs.push_back({y + 1, x - 1, x + 1});
        store->results.push_back(result);
    }
    auto results = std::make_unique<QelBlobResults>();
    results->assign(std::move(store));
    return results;
}

QelRect processArea(int side)
{
    QelRect rect;
    rect.X1(side / 8.0);
    rect.Y1(side / 8.0);
    rect.X2(side * 7 / 8.0);
    rect.Y2(side * 7 / 8.0);
    return rect;
}

// A shown display with the measurement's drawings over an image of the given side.
std::unique_ptr<DisplayWidget> measuredDisplay(const QelImage& image)
{
    auto display = std::make_unique<DisplayWidget>();
    display->Initialize();
    display->resize(displayWidth, displayHeight);
    display->show();
    QApplication::processEvents();
    display->SetImage(image);
    display->DrawColor(255);
    display->DrawObject(0, processArea(image.Width()));
    display->DrawColor(16711680);
    display->DrawObject(0, *gridParticles(20000, image.Width()));
    display->repaint();
    return display;
}

void RepaintUnchanged(benchmark::State& state)
{
    const auto display = measuredDisplay(greyImage(int(state.range(0))));
    for (auto _ : state)
        display->repaint();
}
BENCHMARK(RepaintUnchanged)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

void RepaintAfterChange(benchmark::State& state)
{
    const MemoryImage image = greyImage(int(state.range(0)));
    const auto display = measuredDisplay(image);
    QelRect outside;
    outside.X1(-10);
    outside.Y1(-10);
    outside.X2(-5);
    outside.Y2(-5);
    for (auto _ : state) {
        display->DrawObject(0, outside); // draws nothing, but the view must be built again
        display->repaint();
    }
}
BENCHMARK(RepaintAfterChange)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

void RepaintAfterChangeTwoLevel(benchmark::State& state)
{
    const auto display = measuredDisplay(twoLevelImage(int(state.range(0))));
    for (auto _ : state) {
        display->DrawObject(0, QelRect());
        display->repaint();
    }
}
BENCHMARK(RepaintAfterChangeTwoLevel)->Arg(4096)->Unit(benchmark::kMillisecond);

void RepaintAfterResize(benchmark::State& state)
{
    const auto display = measuredDisplay(greyImage(int(state.range(0))));
    int step = 0;
    for (auto _ : state) {
        display->resize(displayWidth + (++step & 1), displayHeight);
        display->repaint();
    }
}
BENCHMARK(RepaintAfterResize)->Arg(4096)->Unit(benchmark::kMillisecond);

// The display at the given zoom: 0 the fitted view zoomed in one step, 1 one image pixel per
// screen pixel.
std::unique_ptr<DisplayWidget> zoomedDisplay(const QelImage& image, std::int64_t zoom)
{
    auto display = measuredDisplay(image);
    if (zoom == 1)
        display->showActualPixels();
    else
        display->zoomBy(1.25);
    display->repaint();
    return display;
}

void ZoomStep(benchmark::State& state)
{
    const MemoryImage image = greyImage(int(state.range(0)));
    const auto display = zoomedDisplay(image, state.range(1));
    const QPointF pointer(displayWidth / 3.0, displayHeight / 3.0);
    int step = 0;
    for (auto _ : state) {
        display->zoomBy((++step & 1) ? 1.25 : 0.8, pointer);
        display->repaint();
    }
}
BENCHMARK(ZoomStep)->Args({16384, 0})->Args({16384, 1})->Unit(benchmark::kMillisecond);

void PanStep(benchmark::State& state)
{
    const MemoryImage image = greyImage(int(state.range(0)));
    const auto display = zoomedDisplay(image, state.range(1));
    int step = 0;
    for (auto _ : state) {
        display->panBy((++step & 1) ? QPointF(7, 3) : QPointF(-7, -3));
        display->repaint();
    }
}
BENCHMARK(PanStep)->Args({16384, 0})->Args({16384, 1})->Unit(benchmark::kMillisecond);

// An ordinary repaint with the 20,000 particle numbers shown, in the fitted view.
void RepaintWithParticleNumbers(benchmark::State& state)
{
    const auto display = measuredDisplay(greyImage(int(state.range(0))));
    display->setParticleNumbersShown(true);
    for (auto _ : state)
        display->repaint();
}
BENCHMARK(RepaintWithParticleNumbers)->Arg(4096)->Unit(benchmark::kMillisecond);

void SetImage(benchmark::State& state)
{
    const MemoryImage image = greyImage(int(state.range(0)));
    DisplayWidget display;
    display.Initialize();
    for (auto _ : state)
        display.SetImage(image);
}
BENCHMARK(SetImage)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

void DrawParticles(benchmark::State& state)
{
    const auto results = gridParticles(int(state.range(0)), 4096);
    DisplayWidget display;
    display.Initialize();
    display.SetImage(greyImage(4096));
    for (auto _ : state) {
        display.DrawObject(0, *results);
        state.PauseTiming();
        display.ClearDrawings();
        state.ResumeTiming();
    }
}
BENCHMARK(DrawParticles)->Arg(20000)->Unit(benchmark::kMillisecond);

void ComposedImage(benchmark::State& state)
{
    const auto display = measuredDisplay(greyImage(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(display->composedImage());
}
BENCHMARK(ComposedImage)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qel
