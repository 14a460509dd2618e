#include "BenchInputs.h"
#include "NifLikeData.h"

#include "TextureWalk.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// The walk every caller makes: find a reference, read its path, resume past the string.
void BM_ScanTextures(benchmark::State& state) {
    const BenchInput& input = LargeInput();
    const CByteBuffer& buffer = input.buffer;
    const CFileProgress progress(nullptr);
    std::string path;
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        uint32_t pos = 0;
        int32_t length = ScanEnd;
        while ((length = FindNextTexture(pos, buffer, progress)) >= 0 &&
               ReadTexturePath(pos, length, buffer, path)) {
            ++found;
            pos += 4 + static_cast<uint32_t>(length);
        }
        benchmark::DoNotOptimize(found);
    }
    if (found != input.references) {
        state.SkipWithError("the walk did not find every generated reference");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.GetLength());
    state.counters["references"] = static_cast<double>(found);
}
BENCHMARK(BM_ScanTextures)->Unit(benchmark::kMillisecond);

// The floor for any scan: one pass that compares every byte with one value.
void BM_MemchrWholeBuffer(benchmark::State& state) {
    const CByteBuffer& buffer = LargeInput().buffer;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memchr(buffer.GetData(), kAbsentByte, buffer.GetLength()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.GetLength());
}
BENCHMARK(BM_MemchrWholeBuffer)->Unit(benchmark::kMillisecond);

// Stopping at every dot, as a scan for extensions must, without testing what follows it.
void BM_MemchrCountDots(benchmark::State& state) {
    const CByteBuffer& buffer = LargeInput().buffer;
    const uint8_t* const end = buffer.GetData() + buffer.GetLength();
    size_t dots = 0;
    for (auto _ : state) {
        dots = 0;
        const uint8_t* cursor = buffer.GetData();
        while (const auto* dot = static_cast<const uint8_t*>(
                   std::memchr(cursor, '.', static_cast<size_t>(end - cursor)))) {
            ++dots;
            cursor = dot + 1;
        }
        benchmark::DoNotOptimize(dots);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.GetLength());
    state.counters["dots"] = static_cast<double>(dots);
}
BENCHMARK(BM_MemchrCountDots)->Unit(benchmark::kMillisecond);

} // namespace
