#include "BenchInputs.h"

#include "WideScan.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The wide scan over the buffer BM_ScanTextures walks with the strict scanner, so the two
// figures compare directly (--benchmark_filter=ScanTextures runs both).
void BM_WideScanTextures(benchmark::State& state) {
    const BenchInput& input = LargeInput();
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<TextureRef> refs = WideScanTextures(input.buffer);
        found = refs.size();
        benchmark::DoNotOptimize(refs.data());
    }
    if (found != input.references) {
        state.SkipWithError("the wide scan did not find exactly the generated references");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.buffer.GetLength());
    state.counters["references"] = static_cast<double>(found);
}
BENCHMARK(BM_WideScanTextures)->Unit(benchmark::kMillisecond);

} // namespace
