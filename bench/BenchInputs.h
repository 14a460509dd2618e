#pragma once

#include "ByteBuffer.h"

#include <cstddef>
#include <cstdint>

// A generated model held as the engine holds a file read from disk.
struct BenchInput {
    BenchInput(size_t size, uint32_t seed);

    CByteBuffer buffer{4096};
    size_t references = 0; // texture references generated into it
};

// 64 MiB with a reference about every 32 KB, generated once and shared by the benchmarks.
const BenchInput& LargeInput();
// 250 KB, the size of a typical model, with references as dense as in LargeInput.
const BenchInput& ModelInput();
