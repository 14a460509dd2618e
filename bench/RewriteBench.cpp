#include "BenchInputs.h"
#include "NifLikeData.h"

#include "RuleRewrite.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// The bytes the pieces of a rebuilt file make up.
uint64_t PiecesSize(const std::vector<RewritePiece>& pieces) {
    uint64_t size = 0;
    for (const RewritePiece& piece : pieces) {
        size += piece.size;
    }
    return size;
}

// The rebuild of one whole file held in memory, as the product writes it (the pieces), with a
// rule that changes every reference.
void RewritePieces(benchmark::State& state, const BenchInput& input) {
    CByteBuffer references(4096);
    std::vector<RewritePiece> pieces;
    const std::string prefix(kTexturePrefix);
    const std::vector<ReplacementRule> rules{{prefix, prefix + "tiles\\", Anywhere}};
    CRuleRewrite rewrite(nullptr);
    rewrite.SetReferencePause(std::chrono::milliseconds(0));
    RunResult outcome = RunFailed;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            rewrite.RewritePieces(input.buffer, references, pieces, rules, outcome));
    }
    // The rule adds six bytes to every reference.
    if (outcome != RunChanged ||
        PiecesSize(pieces) != input.buffer.GetLength() + 6 * input.references) {
        state.SkipWithError("the rule did not change every generated reference");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.buffer.GetLength());
    state.counters["references"] = static_cast<double>(input.references);
}

void BM_RewriteLargeBuffer(benchmark::State& state) {
    RewritePieces(state, LargeInput());
}
BENCHMARK(BM_RewriteLargeBuffer)->Unit(benchmark::kMillisecond);

void BM_RewriteModel(benchmark::State& state) {
    RewritePieces(state, ModelInput());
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
    CRuleRewrite rewrite(nullptr);
    rewrite.SetReferencePause(std::chrono::milliseconds(0));
    RunResult outcome = RunFailed;
    for (auto _ : state) {
        // New buffers each time, as the first file of a run has: they grow from nothing.
        CByteBuffer references(4096);
        std::vector<RewritePiece> pieces;
        benchmark::DoNotOptimize(rewrite.RewritePieces(input, references, pieces, rules, outcome));
    }
    if (outcome != RunChanged) {
        state.SkipWithError("the rule did not change the dense input");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.GetLength());
}
BENCHMARK(BM_RewriteDenseGrowing)->Arg(0)->Arg(9)->Unit(benchmark::kMillisecond);

} // namespace
