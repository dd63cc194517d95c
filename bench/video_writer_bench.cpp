// Time to convert and encode one recorded frame (the time per iteration): the video window adds one every 67 ms, so a frame
// must take well below that at the sizes charts have on the screen.
#include "platform/video_writer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

namespace {

void BM_AddFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    const auto path = std::filesystem::temp_directory_path() / "quarvelin_bench_movie.avi";
    qv::VideoWriter writer;
    std::string error;
    if (!writer.start(path.string(), width, height, 67, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        // A moving band keeps every frame different, as a rotating chart would.
        for (int y = 0; y < height; ++y)
            pixels[(static_cast<std::size_t>(y) * width + (frame * 5 + y) % width) * 4] ^= 0xff;
        writer.addFrame(pixels.data(), width * 4, &error);
        ++frame;
    }
    writer.finish(&error);
    std::filesystem::remove(path);
}
BENCHMARK(BM_AddFrame)->Args({800, 600})->Args({1600, 1200})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
