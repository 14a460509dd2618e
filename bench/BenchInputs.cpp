/*
 * Generates the benchmarks' model data, each shared input once, at its first use.
 */
#include "BenchInputs.h"

#include "NifLikeData.h"

BenchInput::BenchInput(size_t size, uint32_t seed) {
    // At this interval 64 MiB gets about 2048 references, 250 KiB about 8.
    const NifLikeData data = MakeNifLikeData(size, 32u << 10, seed);
    buffer.Append(data.bytes.data(), static_cast<uint32_t>(data.bytes.size()));
    references = data.references;
}

const BenchInput& LargeInput() {
    static const BenchInput input(64u << 20, 1);
    return input;
}

const BenchInput& ModelInput() {
    static const BenchInput input(250u << 10, 2);
    return input;
}
