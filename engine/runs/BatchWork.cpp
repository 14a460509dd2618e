#include "BatchWork.h"

namespace {

// Buffers are kept for the next file, unless a file made them larger than this: taking fresh
// memory for every file, and giving it back, costs more than the rebuild itself.
constexpr uint32_t kKeptCapacity = 4u << 20;

// The buffers each thread keeps for its next file: one for the file read, one for the new
// references it is written with.
thread_local std::unique_ptr<CByteBuffer> t_pSpareInput;
thread_local std::unique_ptr<CByteBuffer> t_pSpareReferences;

std::unique_ptr<CByteBuffer> SpareBuffer(std::unique_ptr<CByteBuffer>& spare) {
    return spare != nullptr ? std::move(spare) : std::make_unique<CByteBuffer>(4096);
}

void KeepBuffer(std::unique_ptr<CByteBuffer>& spare, std::unique_ptr<CByteBuffer> buffer) {
    if (buffer != nullptr && buffer->GetCapacity() <= kKeptCapacity && spare == nullptr) {
        spare = std::move(buffer);
    }
}

} // namespace

void BatchFileWork::TakeBuffers() {
    input = SpareBuffer(t_pSpareInput);
    references = SpareBuffer(t_pSpareReferences);
}

void BatchFileWork::GiveBack() {
    KeepBuffer(t_pSpareInput, std::move(input));
    KeepBuffer(t_pSpareReferences, std::move(references));
    pieces.clear();
}
