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

void BatchFileWork::Reset() {
    GiveBack();
    redo = false;
    readInTurn = false;
    result = RunFailed;
    failure = Failure{};
    log.clear();
    reserved = 0;
    sourceKnown = false;
    source = FileIdentity{};
}

std::unique_ptr<BatchFileWork> CWorkSpares::Take(Own& own) {
    if (own.empty()) {
        const std::lock_guard lock(m_mutex);
        while (!m_spares.empty() && own.size() < kHandOver) {
            own.push_back(std::move(m_spares.back()));
            m_spares.pop_back();
        }
    }
    if (own.empty()) {
        return std::make_unique<BatchFileWork>();
    }
    std::unique_ptr<BatchFileWork> work = std::move(own.back());
    own.pop_back();
    work->Reset();
    return work;
}

void CWorkSpares::Keep(std::unique_ptr<BatchFileWork> work) {
    if (work == nullptr || work->unnamed.Written() || m_kept.size() >= m_most) {
        return;
    }
    m_kept.push_back(std::move(work));
    if (m_kept.size() < kHandOver) {
        return;
    }
    const std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    while (!m_kept.empty() && m_spares.size() < m_most) {
        m_spares.push_back(std::move(m_kept.back()));
        m_kept.pop_back();
    }
}
