// The binarizer and the blob analyser against the floor (memcpy of the grey image) and, where
// it is installed, OpenCV's threshold and connected components with statistics, on images made
// here from fixed seeds. Ends with one ratio line per image.

#include "BenchImages.h"
#include "RecordingReporter.h"

#include "imaging/core/detection/BlobAnalyser.h"
#include "imaging/core/detection/ThresholdBinarizer.h"
#include "imaging/core/image/MemoryImage.h"

#include <benchmark/benchmark.h>

#ifdef QEL_BENCH_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qel::bench {
namespace {

constexpr int threshold = 128; // between the background and the particle levels

// An image and the tools that work on it. The analyser and OpenCV's outputs live as long as
// the image, as the analyser lives as long as the main window: every measured call runs with
// buffers that a previous call has already grown, for us and for the peer alike.
struct BenchImage {
    std::string name;
    MemoryImage grey;
    MemoryImage binary;
    BlobAnalyser analyser;
    BlobAnalyser analyserAllThreads;
#ifdef QEL_BENCH_WITH_OPENCV
    cv::Mat foreground;
    cv::Mat labels;
    cv::Mat stats;
    cv::Mat centroids;
#endif
};

std::vector<std::unique_ptr<BenchImage>> makeImages()
{
    std::vector<std::unique_ptr<BenchImage>> images;
    auto add = [&](std::string name, ImageData grey) {
        auto image = std::make_unique<BenchImage>();
        image->name = std::move(name);
        image->analyser.setStriping(1, 1);
        image->grey = MemoryImage(std::move(grey));
        ThresholdBinarizer().Binarize(image->grey, image->binary, threshold);
        images.push_back(std::move(image));
    };
    add("particles512x480", darkParticles(512, 480, 0.13, 1));
    add("particles4096", darkParticles(4096, 4096, 0.13, 2));
    add("random4096", uniformNoise(4096, 4096, 3));
    add("particles8192", darkParticles(8192, 8192, 0.13, 4));
    return images;
}

void binarize(benchmark::State& state, BenchImage* image)
{
    ThresholdBinarizer binarizer;
    for (auto _ : state) {
        binarizer.Binarize(image->grey, image->binary, threshold);
        benchmark::DoNotOptimize(image->binary.data().bytes());
        benchmark::ClobberMemory();
    }
}

// Default settings (black particles, Arrange 0, MinArea 1, no window touch) on the whole image,
// on the calling thread alone or with the default striping over the machine's threads.
void execute(benchmark::State& state, BenchImage* image, bool allThreads)
{
    BlobAnalyser& analyser = allThreads ? image->analyserAllThreads : image->analyser;
    std::int32_t count = 0;
    // Untimed: a fresh analyser's first call on a large image can take several times a warm
    // one (its tables' first pages), and a slow first call was the only iteration the
    // benchmark timed, so the ratio lines moved by a factor of three from run to run.
    analyser.Execute(image->binary, count);
    for (auto _ : state) {
        analyser.Execute(image->binary, count);
        benchmark::DoNotOptimize(count);
    }
    std::int32_t code = 0;
    analyser.GetLastError(code);
    if (code != 0)
        state.SkipWithError("Execute failed");
    state.counters["particles"] = count;
}

void copyGrey(benchmark::State& state, BenchImage* image)
{
    const ImageData& grey = image->grey.data();
    std::vector<std::uint8_t> target(grey.byteCount());
    for (auto _ : state) {
        std::memcpy(target.data(), grey.bytes(), grey.byteCount());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

#ifdef QEL_BENCH_WITH_OPENCV
cv::Mat greyMat(BenchImage* image)
{
    ImageData& grey = image->grey.data();
    return cv::Mat(grey.height(), grey.width(), CV_8UC1, grey.bytes(), grey.stride());
}

// The same particles as ours: dark pixels become OpenCV's non-zero foreground.
cv::Mat foregroundMat(BenchImage* image)
{
    cv::Mat foreground;
    cv::threshold(greyMat(image), foreground, threshold - 1, 255, cv::THRESH_BINARY_INV);
    return foreground;
}

void opencvThreshold(benchmark::State& state, BenchImage* image)
{
    cv::setNumThreads(1);
    const cv::Mat grey = greyMat(image);
    for (auto _ : state) {
        cv::threshold(grey, image->foreground, threshold - 1, 255, cv::THRESH_BINARY_INV);
        benchmark::DoNotOptimize(image->foreground.data);
        benchmark::ClobberMemory();
    }
}

void opencvComponents(benchmark::State& state, BenchImage* image, int algorithm, bool allThreads)
{
    cv::setNumThreads(allThreads ? -1 : 1);
    const cv::Mat foreground = foregroundMat(image);
    int count = 0;
    for (auto _ : state) {
        count = cv::connectedComponentsWithStats(
            foreground, image->labels, image->stats, image->centroids, 8, CV_32S, algorithm);
        benchmark::DoNotOptimize(count);
    }
    state.counters["particles"] = count - 1; // label 0 is the background
    state.counters["threads"] = cv::getNumThreads();
}

struct Algorithm {
    const char* name;
    int flag;
};
constexpr Algorithm algorithms[]
    = {{"SAUF", cv::CCL_SAUF}, {"BBDT", cv::CCL_BBDT}, {"Spaghetti", cv::CCL_SPAGHETTI}};
#endif

void registerAll(const std::vector<std::unique_ptr<BenchImage>>& images)
{
    for (const auto& image : images) {
        BenchImage* i = image.get();
        const std::string n = image->name;
        const double minTime = 0.3;
        auto timed = [&](benchmark::internal::Benchmark* b) {
            b->Unit(benchmark::kMillisecond)->MinTime(minTime)->UseRealTime();
        };
        timed(benchmark::RegisterBenchmark(("memcpy/" + n).c_str(), copyGrey, i));
        timed(benchmark::RegisterBenchmark(("binarize/" + n).c_str(), binarize, i));
        timed(benchmark::RegisterBenchmark(("execute/" + n).c_str(), execute, i, false));
        timed(benchmark::RegisterBenchmark(("execute/mt/" + n).c_str(), execute, i, true));
#ifdef QEL_BENCH_WITH_OPENCV
        timed(benchmark::RegisterBenchmark(("threshold/" + n).c_str(), opencvThreshold, i));
        for (const Algorithm& a : algorithms)
            for (bool all : {false, true})
                timed(benchmark::RegisterBenchmark(
                    ("opencv/" + std::string(a.name) + (all ? "/mt/" : "/1t/") + n).c_str(),
                    opencvComponents, i, a.flag, all));
#endif
    }
}

void printRatios(
    const std::vector<std::unique_ptr<BenchImage>>& images, const RecordingReporter& times)
{
    // "execute" in the ratio lines is Execute with one thread; with all threads it follows.
    std::vector<double> executeAllThreads;
    for (const auto& image : images) {
        const std::string& n = image->name;
        double fastestOne = std::numeric_limits<double>::quiet_NaN();
        double fastestAll = fastestOne;
#ifdef QEL_BENCH_WITH_OPENCV
        for (const Algorithm& a : algorithms) {
            fastestOne = std::fmin(
                fastestOne, times.milliseconds("opencv/" + std::string(a.name) + "/1t/" + n));
            fastestAll = std::fmin(
                fastestAll, times.milliseconds("opencv/" + std::string(a.name) + "/mt/" + n));
        }
#endif
        const double execute = times.milliseconds("execute/" + n); // one thread
        const double binarize = times.milliseconds("binarize/" + n);
        std::printf(
            "ratio %s execute/opencv1t=%.3f execute/opencvmt=%.3f binarize/threshold=%.3f\n",
            n.c_str(), execute / fastestOne, execute / fastestAll,
            binarize / times.milliseconds("threshold/" + n));
        executeAllThreads.push_back(times.milliseconds("execute/mt/" + n) / fastestAll);
    }
    for (std::size_t k = 0; k < images.size(); ++k)
        std::printf("all threads %s executemt/opencvmt=%.3f\n", images[k]->name.c_str(),
            executeAllThreads[k]);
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
    registerAll(images);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    printRatios(images, reporter);
    benchmark::Shutdown();
    return 0;
}
