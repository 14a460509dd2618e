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

// 16 MiB dense with references: a 26-byte path behind every 4 bytes of other data.
const CByteBuffer& DenseInput() {
    static const CByteBuffer* const input = [] {
        auto* buffer = new CByteBuffer(4096);
        const std::string path = std::string(kTexturePrefix) + "stone\\wall01.dds";
        const uint8_t filler[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        while (buffer->GetLength() < (16u << 20)) {
            buffer->Append(filler, sizeof filler);
            buffer->AppendLe32(static_cast<uint32_t>(path.size()));
            buffer->Append(path.data(), static_cast<uint32_t>(path.size()));
        }
        return buffer;
    }();
    return *input;
}

// The rebuild of the dense input by a rule that adds state.range(0) bytes to every path (0: a
// rule of the same length). A growing output must cost about what a same-length one does.
void BM_RewriteDenseGrowing(benchmark::State& state) {
    const CByteBuffer& input = DenseInput();
    const std::string prefix(kTexturePrefix);
    const auto added = static_cast<size_t>(state.range(0));
    const std::string replacement =
        added == 0 ? std::string("TEXTURES\\") : prefix + std::string(added, 'x');
    const std::vector<ReplacementRule> rules{{prefix, replacement, Beginning}};
    CNifRewriter rewriter(nullptr);
    rewriter.SetReferencePause(std::chrono::milliseconds(0));
    RunResult outcome = RunFailed;
    for (auto _ : state) {
        // A new output each time, as the first file of a run has: it grows from the input's size.
        CByteBuffer output(4096);
        benchmark::DoNotOptimize(rewriter.RewriteBuffer(input, output, rules, outcome));
    }
    if (outcome != RunChanged) {
        state.SkipWithError("the rule did not change the dense input");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.GetLength());
}
BENCHMARK(BM_RewriteDenseGrowing)->Arg(0)->Arg(9)->Unit(benchmark::kMillisecond);

} // namespace
