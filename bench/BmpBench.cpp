// Loading and saving an 8192 x 8192 8-bit grey bitmap (64 MiB of pixels) through the file
// component, against which `cat FILE > /dev/null` and `cp` are the yardsticks: both should
// cost about the time of moving the file's bytes. Saving includes the fdatasync of the
// temporary file and the folder sync that make it safe, which cp does not do.
#include "imaging/core/bitmap/BmpDecoder.h"
#include "imaging/core/bitmap/BmpEncoder.h"
#include "imaging/core/bitmap/BmpFileAccess.h"
#include "imaging/core/image/MemoryImage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr std::int32_t side = 8192;

qel::MemoryImage& sceneImage()
{
    static qel::MemoryImage image = [] {
        qel::ImageData data(side, side, 8, 0);
        std::mt19937 random(1);
        for (std::size_t i = 0; i < data.byteCount(); i += 4) {
            const auto value = random();
            for (std::size_t b = 0; b < 4 && i + b < data.byteCount(); ++b)
                data.bytes()[i + b] = std::uint8_t(value >> (8 * b));
        }
        return qel::MemoryImage(std::move(data));
    }();
    return image;
}

// QEL_BENCH_DIR chooses the folder (default: the system's temporary folder).
std::filesystem::path benchFolder()
{
    const char* chosen = std::getenv("QEL_BENCH_DIR");
    return chosen ? std::filesystem::path(chosen) : std::filesystem::temp_directory_path();
}

const std::filesystem::path& sceneFile()
{
    static const std::filesystem::path path = [] {
        auto file = benchFolder() / ("qel-bench-" + std::to_string(::getpid()) + ".bmp");
        qel::BmpFileAccess access;
        access.FilePath(file.string());
        access.SaveImage(sceneImage());
        return file;
    }();
    return path;
}

void BM_LoadGrey8192(benchmark::State& state)
{
    qel::BmpFileAccess access;
    access.FilePath(sceneFile().string());
    qel::MemoryImage image;
    for (auto _ : state) {
        access.LoadImage(image);
        std::int32_t code = 0;
        access.GetLastError(code);
        if (code != 0)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.data().bytes());
    }
    state.SetBytesProcessed(
        std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(sceneFile())));
}

void BM_SaveGrey8192(benchmark::State& state)
{
    const auto target = benchFolder() / ("qel-bench-save-" + std::to_string(::getpid()) + ".bmp");
    qel::BmpFileAccess access;
    access.FilePath(target.string());
    for (auto _ : state) {
        access.SaveImage(sceneImage());
        std::int32_t code = 0;
        access.GetLastError(code);
        if (code != 0)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(
        std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(target)));
    std::filesystem::remove(target);
}

// The codec alone, without the file system.
void BM_DecodeGrey8192(benchmark::State& state)
{
    std::vector<std::uint8_t> file;
    qel::encodeBmp(sceneImage().data(), file);
    for (auto _ : state) {
        qel::ImageData image;
        benchmark::DoNotOptimize(qel::decodeBmp(file, image));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}

void BM_EncodeGrey8192(benchmark::State& state)
{
    std::vector<std::uint8_t> file;
    for (auto _ : state)
        benchmark::DoNotOptimize(qel::encodeBmp(sceneImage().data(), file));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.size()));
}

} // namespace

BENCHMARK(BM_LoadGrey8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveGrey8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeGrey8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeGrey8192)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(sceneFile());
    return 0;
}
