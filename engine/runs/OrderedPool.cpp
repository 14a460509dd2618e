#include "OrderedPool.h"

#include "SignalHold.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <sched.h>
#include <thread>

namespace {

// What a worker leaves in the slot of an item it did not make.
char g_left;
void* const kLeft = &g_left;

} // namespace

int DefaultBatchJobs() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int online = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        online = CPU_COUNT(&set);
    }
    if (online <= 0) {
        online = static_cast<int>(std::thread::hardware_concurrency());
    }
    return std::clamp(online, 1, 6);
}

COrderedPoolCore::COrderedPoolCore(size_t count, size_t window, uint64_t budget,
                                   void (*drop)(void*))
    : m_count(count), m_window(std::max<size_t>(window, 1)), m_budget(budget), m_drop(drop),
      m_slots(std::make_unique<std::atomic<void*>[]>(count)) {}

COrderedPoolCore::~COrderedPoolCore() {
    End();
}

size_t COrderedPoolCore::Start(int jobs, const std::function<MakeItem()>& worker) {
    m_worker = worker;
    // Threads started while the stop signals wait keep them waiting for good.
    const CSignalHold workersHold(true);
    for (int i = 0; i < jobs; ++i) {
        auto thread = std::make_unique<CWorkerThread>();
        // A worker that cannot be made is no error: the run goes on with those it has.
        if (!thread->Start([this] { WorkerLoop(); })) {
            break;
        }
        m_workers.push_back(std::move(thread));
    }
    return m_workers.size();
}

bool COrderedPoolCore::TooFarAhead(size_t index) const {
    const size_t turn = m_turn.load();
    return index >= turn && index - turn >= m_window;
}

void COrderedPoolCore::WorkerLoop() {
    const MakeItem make = m_worker();
    for (;;) {
        const size_t index = m_nextClaim++;
        if (index >= m_count) {
            return;
        }
        if (TooFarAhead(index)) {
            std::unique_lock lock(m_mutex);
            ++m_workersWaiting;
            m_roomMade.wait(lock, [&] { return m_ended || !TooFarAhead(index); });
            --m_workersWaiting;
            // The ordering thread wakes one waiting worker; each that may go on wakes the next,
            // so that the wake-ups are not all the ordering thread's to make.
            if (m_workersWaiting > 0 && !m_ended) {
                lock.unlock();
                m_roomMade.notify_one();
            }
        }
        if (m_ended) {
            return;
        }
        void* item = nullptr;
        try {
            item = make(index);
        } catch (const std::bad_alloc&) {
            // Left to the ordering thread, which makes it once more in its turn.
        }
        m_slots[index] = item != nullptr ? item : kLeft;
        // Only the item the ordering thread sleeps for wakes it, not every item made meanwhile.
        if (m_orderingWaiting && m_orderingWaitsFor == index) {
            { const std::lock_guard lock(m_mutex); }
            m_itemReady.notify_one();
        }
    }
}

void* COrderedPoolCore::Take(size_t index, const std::function<void()>& beforeLongWait) {
    if (m_workers.empty()) {
        return nullptr;
    }
    // A short wait for the next item costs less spent here than sleeping and being woken.
    void* item = m_slots[index];
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    while (item == nullptr && std::chrono::steady_clock::now() < spinUntil) {
        std::this_thread::yield();
        item = m_slots[index];
    }
    if (item == nullptr) {
        // The worker of this very item may be waiting for room.
        if (m_workersWaiting > 0) {
            WakeWaitingWorkers();
        }
        const auto ready = [&] { return (item = m_slots[index]) != nullptr; };
        std::unique_lock lock(m_mutex);
        m_orderingWaitsFor = index;
        m_orderingWaiting = true;
        if (beforeLongWait && !m_itemReady.wait_for(lock, kLongWait, ready)) {
            // Not under the lock: the workers' hand-over takes it.
            lock.unlock();
            beforeLongWait();
            lock.lock();
        }
        m_itemReady.wait(lock, ready);
        m_orderingWaiting = false;
    }
    m_slots[index] = nullptr;
    return item == kLeft ? nullptr : item;
}

void COrderedPoolCore::Done(size_t index) {
    m_turn = index + 1;
    // Waiting workers are woken a quarter window at a time, not at every item, and only the
    // first of them by this thread.
    if (m_workersWaiting > 0 && (index + 1) % std::max<size_t>(1, m_window / 4) == 0) {
        WakeOneWorker();
    }
}

void COrderedPoolCore::End() {
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_roomMade.notify_all();
    m_budgetFreed.notify_all();
    for (const std::unique_ptr<CWorkerThread>& worker : m_workers) {
        worker->Join();
    }
    m_workers.clear();
    // Items made ahead of a pool that ended go with it.
    for (size_t index = 0; index < m_count; ++index) {
        void* item = m_slots[index].exchange(nullptr);
        if (item != nullptr && item != kLeft) {
            m_drop(item);
        }
    }
}

void COrderedPoolCore::WakeWaitingWorkers() {
    { const std::lock_guard lock(m_mutex); }
    m_roomMade.notify_all();
}

void COrderedPoolCore::WakeOneWorker() {
    { const std::lock_guard lock(m_mutex); }
    m_roomMade.notify_one();
}

bool COrderedPoolCore::Reserve(size_t index, uint64_t bytes) {
    const auto fits = [&] {
        uint64_t held = m_reserved;
        while (held + bytes <= m_budget || index == m_turn) {
            if (m_reserved.compare_exchange_weak(held, held + bytes)) {
                return true;
            }
        }
        return false;
    };
    if (fits()) {
        return true;
    }
    std::unique_lock lock(m_mutex);
    ++m_budgetWaiters;
    bool reserved = false;
    m_budgetFreed.wait(lock, [&] { return m_ended || (reserved = fits()); });
    --m_budgetWaiters;
    // Ended first: nothing is held, and the item will not be made.
    return reserved;
}

void COrderedPoolCore::Release(uint64_t bytes) {
    m_reserved -= bytes;
    if (m_budgetWaiters > 0) {
        { const std::lock_guard lock(m_mutex); }
        m_budgetFreed.notify_all();
    }
}
