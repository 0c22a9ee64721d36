// The size window with 100,000 particles: measuring them, showing them (chart and table),
// sorting the table by a column and finding the particle under a click.
#include "sizewindow/SizeWindow.h"

#include <QApplication>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace qel {
namespace {

constexpr int particleCount = 100000;

// Squares of 1 to 8 pixels a side on a grid of 10-pixel cells, 400 cells to a row.
KeptParticles manySquares()
{
    auto store = std::make_shared<BlobResultStore>();
    std::mt19937 random(100000);
    std::uniform_int_distribution<int> side(1, 8);
    for (int i = 0; i < particleCount; ++i) {
        const int s = side(random);
        BlobResult result;
        result.left = (i % 400) * 10;
        result.top = (i / 400) * 10;
        result.right = result.left + s - 1;
        result.bottom = result.top + s - 1;
        result.area = double(s) * s;
        result.centroidX = result.left + (s - 1) / 2.0;
        result.centroidY = result.top + (s - 1) / 2.0;
        result.firstRun = std::uint32_t(store->runs.size());
        result.runCount = std::uint32_t(s);
        for (int y = result.top; y <= result.bottom; ++y)
            store->runs.push_back(BlobRun {y, result.left, result.right});
        store->results.push_back(result);
    }
    return KeptParticles {std::move(store)};
}

MeasurementContext contextOfSquares()
{
    MeasurementContext context;
    context.imageName = "squares.bmp";
    context.width = 4000;
    context.height = 2500;
    return context;
}

void MeasureSizes(benchmark::State& state)
{
    const KeptParticles kept = manySquares();
    for (auto _ : state)
        benchmark::DoNotOptimize(measureSizes(contextOfSquares(), kept));
}
BENCHMARK(MeasureSizes)->Unit(benchmark::kMillisecond);

void ShowInTheWindow(benchmark::State& state)
{
    const auto measurement
        = std::make_shared<const SizeMeasurement>(measureSizes(contextOfSquares(), manySquares()));
    SizeWindow window;
    window.resize(900, 700);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        window.showMeasurement(measurement);
        window.repaint();
    }
}
BENCHMARK(ShowInTheWindow)->Unit(benchmark::kMillisecond);

// The column is sorted one way, then the other, so every step really sorts.
void SortTheTable(benchmark::State& state)
{
    const auto measurement
        = std::make_shared<const SizeMeasurement>(measureSizes(contextOfSquares(), manySquares()));
    SizeWindow window;
    window.showMeasurement(measurement);
    bool descending = false;
    for (auto _ : state) {
        descending = !descending;
        window.table()->sortByColumn(
            int(state.range(0)), descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}
BENCHMARK(SortTheTable)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void SelectTheParticleClicked(benchmark::State& state)
{
    const auto measurement
        = std::make_shared<const SizeMeasurement>(measureSizes(contextOfSquares(), manySquares()));
    SizeWindow window;
    window.showMeasurement(measurement);
    window.table()->sortByColumn(1, Qt::DescendingOrder);
    for (auto _ : state)
        window.selectParticleAt(3990, 2490); // the last particle
}
BENCHMARK(SelectTheParticleClicked)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qel

namespace qel {
namespace {

} // namespace
} // namespace qel
