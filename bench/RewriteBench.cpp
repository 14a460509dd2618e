#include "BenchInputs.h"
#include "NifLikeData.h"

#include "NifRewriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// The rebuild of one whole file held in memory, with a rule that changes every reference.
void RewriteBuffer(benchmark::State& state, const BenchInput& input) {
    CByteBuffer output(4096);
    const std::string prefix(kTexturePrefix);
    const std::vector<ReplacementRule> rules{{prefix, prefix + "tiles\\", Anywhere}};
    CNifRewriter rewriter(nullptr);
    rewriter.SetReferencePause(std::chrono::milliseconds(0));
    RunResult outcome = RunFailed;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rewriter.RewriteBuffer(input.buffer, output, rules, outcome));
    }
    // The rule adds six bytes to every reference.
    if (outcome != RunChanged ||
        output.GetLength() != input.buffer.GetLength() + 6 * input.references) {
        state.SkipWithError("the rule did not change every generated reference");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.buffer.GetLength());
    state.counters["references"] = static_cast<double>(input.references);
}

void BM_RewriteLargeBuffer(benchmark::State& state) {
    RewriteBuffer(state, LargeInput());
}
BENCHMARK(BM_RewriteLargeBuffer)->Unit(benchmark::kMillisecond);

void BM_RewriteModel(benchmark::State& state) {
    RewriteBuffer(state, ModelInput());
}
BENCHMARK(BM_RewriteModel)->Unit(benchmark::kMicrosecond);

} // namespace
