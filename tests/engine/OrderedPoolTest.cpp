#include "OrderedPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// An item that counts how many of its kind are alive.
struct Item {
    Item(size_t index, std::atomic<int>& alive) : index(index), alive(alive) { ++alive; }
    ~Item() { --alive; }
    size_t index;
    std::atomic<int>& alive;
};

TEST(OrderedPoolTest, ItemsComeInOrderWithinTheWindowWhateverTheJobs) {
    constexpr size_t kCount = 300;
    constexpr size_t kWindow = 8;
    for (const int jobs : {0, 1, 3, 8}) {
        SCOPED_TRACE(jobs);
        std::atomic<int> alive{0};
        std::atomic<bool> beyondWindow{false};
        COrderedPool<Item> pool(kCount, kWindow);
        const auto started = pool.Start(jobs, [&]() -> COrderedPool<Item>::MakeItem {
            return [&](size_t index) {
                if (index - pool.Turn() >= kWindow) {
                    beyondWindow = true;
                }
                return std::make_unique<Item>(index, alive);
            };
        });
        EXPECT_EQ(started, static_cast<size_t>(jobs));
        EXPECT_EQ(pool.Running(), jobs > 0);
        size_t made = 0;
        for (size_t index = 0; index < kCount; ++index) {
            std::unique_ptr<Item> item = pool.Take(index);
            if (item == nullptr) {
                item = std::make_unique<Item>(index, alive);
            } else {
                ++made;
            }
            EXPECT_EQ(item->index, index);
            pool.Done(index);
        }
        EXPECT_EQ(made, jobs > 0 ? kCount : 0u);
        EXPECT_FALSE(beyondWindow);
        pool.End();
        EXPECT_EQ(alive, 0);
    }
}

// A worker that runs out of memory, or makes nothing, leaves the item to the ordering thread;
// a pool that ends drops what was made ahead, and the ordering thread goes on alone.
TEST(OrderedPoolTest, ItemsLeftOrDroppedAreTheOrderingThreadsToMake) {
    std::atomic<int> alive{0};
    COrderedPool<Item> pool(100, 100);
    pool.Start(4, [&]() -> COrderedPool<Item>::MakeItem {
        return [&](size_t index) -> std::unique_ptr<Item> {
            if (index == 3) {
                throw std::bad_alloc();
            }
            if (index == 4) {
                return nullptr;
            }
            return std::make_unique<Item>(index, alive);
        };
    });
    for (size_t index = 0; index < 6; ++index) {
        const std::unique_ptr<Item> item = pool.Take(index);
        EXPECT_EQ(item == nullptr, index == 3 || index == 4) << index;
        pool.Done(index);
    }
    pool.End();
    EXPECT_FALSE(pool.Running());
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(pool.Take(6), nullptr);
    EXPECT_TRUE(pool.Ended());
}

// The budget holds the workers back, never the item whose turn it is; a pool that ends lets a
// waiting worker go without bytes.
TEST(OrderedPoolTest, TheBudgetNeverHoldsBackTheItemWhoseTurnItIs) {
    COrderedPool<Item> pool(10, 10, 100);
    EXPECT_TRUE(pool.Reserve(0, 1000)); // the turn's item, beyond the budget
    std::atomic<int> reserved{0};
    std::thread ahead([&] { reserved = pool.Reserve(1, 60) ? 1 : 2; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(reserved, 0); // waits while the turn's item holds the budget
    pool.Release(1000);
    ahead.join();
    EXPECT_EQ(reserved, 1);
    EXPECT_TRUE(pool.Reserve(2, 40));
    std::thread beyond([&] { reserved = pool.Reserve(3, 1) ? 1 : 2; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pool.End();
    beyond.join();
    EXPECT_EQ(reserved, 2);
}

// An item that keeps the ordering thread waiting long lets it do what it held back: here the
// very thing the worker waits for, so that the item comes only if the call came.
TEST(OrderedPoolTest, ALongWaitForAnItemCallsWhatWasHeldBackFirst) {
    std::atomic<int> alive{0};
    std::promise<void> heldBack;
    std::shared_future<void> done = heldBack.get_future().share();
    COrderedPool<Item> pool(2, 2);
    pool.Start(1, [&]() -> COrderedPool<Item>::MakeItem {
        return [&](size_t index) -> std::unique_ptr<Item> {
            if (index == 0 &&
                done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                return nullptr;
            }
            return std::make_unique<Item>(index, alive);
        };
    });
    int calls = 0;
    const std::function<void()> beforeLongWait = [&] {
        if (++calls == 1) {
            heldBack.set_value();
        }
    };
    const std::unique_ptr<Item> first = pool.Take(0, beforeLongWait);
    EXPECT_EQ(calls, 1);
    ASSERT_NE(first, nullptr) << "made only after the call";
    pool.Done(0);
    EXPECT_NE(pool.Take(1, beforeLongWait), nullptr);
    pool.End();
}

} // namespace
