#pragma once

#include <cstddef>
#include <functional>
#include <pthread.h>

// A thread that may fail to be made, whose stack goes with it. A run goes on with the threads
// it can have, so a thread the system refuses (too many processes, too little memory) is no
// error: Start says so and the caller does the work itself. The stack is this object's, given
// back when the thread is joined: the stacks the system makes are kept for later threads, and
// under a limit of the address space that room would be missing once the workers are gone.
class CWorkerThread {
public:
    CWorkerThread() = default;
    ~CWorkerThread() { Join(); }
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Runs work on a new thread; false, with nothing started, when none can be made.
    bool Start(std::function<void()> work);
    // Waits for the thread to end, if one was started.
    void Join();

private:
    static void* Run(void* self);

    std::function<void()> m_work;
    void* m_pStack = nullptr;
    size_t m_stackSize = 0;
    pthread_t m_thread{};
    bool m_bRunning = false;
};

// Runs work on the calling thread and on up to threads - 1 more, as many as can be made, and
// waits for all of them: work takes its share of what is to be done until nothing is left.
void RunSideBySide(int threads, const std::function<void()>& work);
