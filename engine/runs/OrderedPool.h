#pragma once

#include "WorkerThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The online processors this process may run on, at most 6: more threads than that only
// contend for the destination folder. The jobs of a folder batch and of the check by default.
int DefaultBatchJobs();

// Workers that make items in their order (0, 1, 2, ...) and hand them to the one ordering
// thread, which takes them in that same order. Workers go at most a window of items ahead of
// the ordering thread's turn, and hold together at most a budget of bytes, which the item
// whose turn it is may always go beyond. The workers that can be made are made: with none, or
// once the pool has ended, Take gives nothing and the ordering thread makes each item itself.
// The workers never take the stop signals: those reach the ordering thread, between items.
class COrderedPoolCore {
public:
    using MakeItem = std::function<void*(size_t index)>;
    static constexpr std::chrono::milliseconds kLongWait{20};

    COrderedPoolCore(size_t count, size_t window, uint64_t budget, void (*drop)(void*));
    ~COrderedPoolCore();
    COrderedPoolCore(const COrderedPoolCore&) = delete;
    COrderedPoolCore& operator=(const COrderedPoolCore&) = delete;

    // Starts up to jobs workers; each calls worker() once, on its own thread, for what makes
    // its items (so what worker refers to must outlive the pool, not only this call). Returns
    // how many could be made.
    size_t Start(int jobs, const std::function<MakeItem()>& worker);
    // On the ordering thread: item index once a worker has made it; null when no worker did
    // (none runs, the pool has ended, or the worker left it to the ordering thread).
    // beforeLongWait (may be empty) is called once when the item keeps the thread waiting
    // longer than kLongWait: what it holds back for later can go out meanwhile.
    void* Take(size_t index, const std::function<void()>& beforeLongWait = {});
    // The ordering thread is done with item index: the workers may go one item further.
    void Done(size_t index);
    // Ends the workers, waits for them and drops every item they made ahead.
    void End();

    bool Running() const { return !m_workers.empty(); }
    // The item whose turn it is.
    size_t Turn() const { return m_turn.load(); }
    // Set once the pool ends: a worker's item in work may stop at its next step.
    bool Ended() const { return m_ended.load(std::memory_order_relaxed); }

    // Holds bytes of the budget for item index, waiting while others hold too much (the item
    // whose turn it is never waits); false, holding nothing, when the pool ended meanwhile.
    bool Reserve(size_t index, uint64_t bytes);
    void Release(uint64_t bytes);

private:
    static constexpr size_t kCacheLine = 64;

    void WorkerLoop();
    bool TooFarAhead(size_t index) const;
    void WakeWaitingWorkers();
    void WakeOneWorker();

    const size_t m_count;
    const size_t m_window;
    const uint64_t m_budget;
    void (*m_drop)(void*);
    std::function<MakeItem()> m_worker; // what gives each worker its maker
    // By item index: set by the worker that made it, taken by the ordering thread.
    std::unique_ptr<std::atomic<void*>[]> m_slots;
    std::vector<std::unique_ptr<CWorkerThread>> m_workers;

    // The mutex serves the waits only; what they wait for is atomic.
    std::mutex m_mutex;
    std::condition_variable m_itemReady;   // the ordering thread waits for its next item
    std::condition_variable m_roomMade;    // workers wait for a place in the window
    std::condition_variable m_budgetFreed; // a worker waits for its item's bytes
    // Each written often by other threads than those that read the rest: a cache line apiece.
    alignas(kCacheLine) std::atomic<size_t> m_nextClaim{0};
    alignas(kCacheLine) std::atomic<size_t> m_turn{0};
    alignas(kCacheLine) std::atomic<uint64_t> m_reserved{0};
    alignas(kCacheLine) std::atomic<int> m_workersWaiting{0};
    std::atomic<bool> m_orderingWaiting{false};
    std::atomic<size_t> m_orderingWaitsFor{0}; // the item it waits for, set before it waits
    std::atomic<int> m_budgetWaiters{0};
    std::atomic<bool> m_ended{false}; // set under m_mutex
};

// The pool over items of one type, owned by the pool until taken.
template <typename Item> class COrderedPool {
public:
    // Makes item index on a worker; null leaves it to the ordering thread.
    using MakeItem = std::function<std::unique_ptr<Item>(size_t index)>;

    COrderedPool(size_t count, size_t window, uint64_t budget = UINT64_MAX)
        : m_core(count, window, budget, [](void* item) { delete static_cast<Item*>(item); }) {}

    size_t Start(int jobs, const std::function<MakeItem()>& worker) {
        return m_core.Start(jobs, [worker]() -> COrderedPoolCore::MakeItem {
            return [make = worker()](size_t index) -> void* { return make(index).release(); };
        });
    }
    std::unique_ptr<Item> Take(size_t index, const std::function<void()>& beforeLongWait = {}) {
        return std::unique_ptr<Item>(static_cast<Item*>(m_core.Take(index, beforeLongWait)));
    }
    void Done(size_t index) { m_core.Done(index); }
    void End() { m_core.End(); }
    bool Running() const { return m_core.Running(); }
    size_t Turn() const { return m_core.Turn(); }
    bool Ended() const { return m_core.Ended(); }
    bool Reserve(size_t index, uint64_t bytes) { return m_core.Reserve(index, bytes); }
    void Release(uint64_t bytes) { m_core.Release(bytes); }

private:
    COrderedPoolCore m_core;
};
