// Time of ReadSegyBitmap on a generated big-endian IEEE file of 20,000 traces of 1,000 samples
// (about 85 MB): the trace headers, every sample read and averaged into 200 x 400 bins, the
// percentile sort and the picture. The target is 3 s; the file is written once in the temp folder.

#include "layout/segy_picture.h"
#include "view3d/trace_samples.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

std::string writeFile(int traces, int samples) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qv_segy_bench_" + std::to_string(::getpid()) + ".sgy")).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> header(3600, 0);
    const std::uint16_t ns = static_cast<std::uint16_t>((samples >> 8) | (samples << 8)), format = 5 << 8;
    std::memcpy(header.data() + 3220, &ns, 2);
    std::memcpy(header.data() + 3224, &format, 2);
    out.write(header.data(), 3600);
    std::vector<char> trace(240 + 4 * static_cast<std::size_t>(samples), 0);
    for (int j = 0; j < traces; ++j) {
        for (int k = 0; k < samples; ++k) {
            const float v = static_cast<float>(std::sin(0.01 * j) * std::cos(0.05 * k));
            const std::uint32_t w = qv::ByteSwap32(std::bit_cast<std::uint32_t>(v));
            std::memcpy(trace.data() + 240 + 4 * k, &w, 4);
        }
        out.write(trace.data(), static_cast<std::streamsize>(trace.size()));
    }
    return path;
}

void BM_ReadSegyBitmap(benchmark::State& state) {
    const std::string path = writeFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    qv::PixelPicture picture;
    for (auto _ : state) {
        std::string error;
        if (!qv::ReadSegyBitmap(path, picture, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["width"] = picture.width;
    state.counters["height"] = picture.height;
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadSegyBitmap)->Args({20000, 1000})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
