// The per-particle measures against the detection they follow: the blob analyser's Execute on
// one thread alone, and Execute followed by every kept particle's measures and the size
// distribution, on images made here from fixed seeds; then the measures alone and the
// distribution alone. Ends with one ratio line per image.

#include "BenchImages.h"
#include "RecordingReporter.h"

#include "imaging/core/detection/BlobAnalyser.h"
#include "imaging/core/detection/ThresholdBinarizer.h"
#include "imaging/core/image/MemoryImage.h"
#include "measurement/ParticleMeasures.h"
#include "measurement/ParticleSizeDistribution.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qel::bench {
namespace {

constexpr int threshold = 128;

struct BenchImage {
    std::string name;
    MemoryImage binary;
    BlobAnalyser analyser;
    ParticleMeasurer measurer;
    std::vector<ParticleMeasures> measures;
};

std::vector<std::unique_ptr<BenchImage>> makeImages()
{
    std::vector<std::unique_ptr<BenchImage>> images;
    auto add = [&](std::string name, ImageData grey) {
        auto image = std::make_unique<BenchImage>();
        image->name = std::move(name);
        image->analyser.setStriping(1, 1);
        MemoryImage greyImage(std::move(grey));
        ThresholdBinarizer().Binarize(greyImage, image->binary, threshold);
        images.push_back(std::move(image));
    };
    add("particles4096", darkParticles(4096, 4096, 0.13, 2));
    add("random4096", uniformNoise(4096, 4096, 3));
    add("particles8192", darkParticles(8192, 8192, 0.13, 4));
    return images;
}

// Every kept particle's measures and the size distribution, from the analyser's last Execute.
void measureAll(BenchImage* image)
{
    // The collection lives for the measuring only, so the next Execute reuses the store.
    QelBlobResults results;
    image->analyser.GetResults(0, results);
    image->measures.resize(std::size_t(results.Count()));
    for (std::int32_t i = 0; i < results.Count(); ++i)
        image->measures[std::size_t(i)]
            = image->measurer.measure(results.runsOf(results.Item(i)), {});
    const SizeDistribution distribution = particleSizeDistribution(image->measures, {});
    benchmark::DoNotOptimize(distribution.number.d50);
}

void execute(benchmark::State& state, BenchImage* image, bool withMeasures)
{
    std::int32_t count = 0;
    // Untimed: the analyser's first call on a large image can take several times a warm one
    // (its tables' first pages), and was then the only iteration timed.
    image->analyser.Execute(image->binary, count);
    for (auto _ : state) {
        image->analyser.Execute(image->binary, count);
        if (withMeasures)
            measureAll(image);
        benchmark::DoNotOptimize(count);
    }
    std::int32_t code = 0;
    image->analyser.GetLastError(code);
    if (code != 0)
        state.SkipWithError("Execute failed");
    state.counters["particles"] = count;
}

// The measures alone, after one Execute: steadier than the difference of the two above when
// the measures themselves are being tuned.
void measuresOnly(benchmark::State& state, BenchImage* image)
{
    std::int32_t count = 0;
    image->analyser.Execute(image->binary, count);
    for (auto _ : state)
        measureAll(image);
    state.counters["particles"] = count;
}

// The size distribution alone, over the measures of one Execute: what the distribution adds to
// the measuring, too small to see in the difference of the lines above.
void distributionOnly(benchmark::State& state, BenchImage* image)
{
    std::int32_t count = 0;
    image->analyser.Execute(image->binary, count);
    measureAll(image);
    for (auto _ : state) {
        const SizeDistribution distribution = particleSizeDistribution(image->measures, {});
        benchmark::DoNotOptimize(distribution.number.d50);
    }
    state.counters["particles"] = count;
}

} // namespace
} // namespace qel::bench

int main(int argc, char** argv)
{
    using namespace qel::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const auto images = makeImages();
    for (const auto& image : images)
        for (const bool with : {false, true})
            benchmark::RegisterBenchmark(
                ((with ? "with/" : "without/") + image->name).c_str(), execute, image.get(), with)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.3)
                ->UseRealTime();
    for (const auto& image : images)
        benchmark::RegisterBenchmark(("measures/" + image->name).c_str(), measuresOnly, image.get())
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3)
            ->UseRealTime();
    for (const auto& image : images)
        benchmark::RegisterBenchmark(
            ("distribution/" + image->name).c_str(), distributionOnly, image.get())
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.3)
            ->UseRealTime();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    for (const auto& image : images)
        std::printf("measures %s with/without=%.3f\n", image->name.c_str(),
            reporter.milliseconds("with/" + image->name)
                / reporter.milliseconds("without/" + image->name));
    benchmark::Shutdown();
    return 0;
}
