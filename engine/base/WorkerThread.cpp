/*
 * Runs work on threads whose stacks are mapped here and unmapped after the join. Start maps the
 * stack, stores the work and creates the thread, undoing all of it on failure. RunSideBySide
 * starts helpers this way, and the calling thread does the same work beside them.
 */
#include "WorkerThread.h"

#include <memory>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// The stack a thread gets by default: the process's stack limit, as the system gives threads.
size_t DefaultStackSize() {
    rlimit limit{};
    constexpr size_t kFallback = 8u << 20;
    // An unlimited or too small limit cannot serve as a mapping size, so 8 MiB is used instead.
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur < static_cast<rlim_t>(PTHREAD_STACK_MIN)) {
        return kFallback;
    }
    return static_cast<size_t>(limit.rlim_cur);
}

} // namespace

bool CWorkerThread::Start(std::function<void()> work) {
    // A thread still running from an earlier Start is waited for first, as its stack and work are
    // about to be replaced.
    Join();
    // A page below the stack that nothing may touch: a stack that overflows faults there.
    const auto guard = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t size = DefaultStackSize() + guard;
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) {
        return false;
    }
    pthread_attr_t attributes;
    bool started =
        ::mprotect(mapped, guard, PROT_NONE) == 0 && ::pthread_attr_init(&attributes) == 0;
    if (started) {
        // Stored before the thread is created, because Run reads it as soon as it starts.
        m_work = std::move(work);
        // The stack is given by its lowest address, which puts the guard page just below it.
        started = ::pthread_attr_setstack(&attributes, static_cast<char*>(mapped) + guard,
                                          size - guard) == 0 &&
                  ::pthread_create(&m_thread, &attributes, &CWorkerThread::Run, this) == 0;
        ::pthread_attr_destroy(&attributes);
    }
    if (!started) {
        ::munmap(mapped, size);
        m_work = nullptr;
        return false;
    }
    m_pStack = mapped;
    m_stackSize = size;
    m_bRunning = true;
    return true;
}

void CWorkerThread::Join() {
    if (!m_bRunning) {
        return;
    }
    ::pthread_join(m_thread, nullptr);
    // Only after the join may the stack be unmapped, as the thread runs on it until then.
    m_bRunning = false;
    ::munmap(m_pStack, m_stackSize);
    m_pStack = nullptr;
    m_work = nullptr;
}

void* CWorkerThread::Run(void* self) {
    static_cast<CWorkerThread*>(self)->m_work();
    return nullptr;
}

void RunSideBySide(int threads, const std::function<void()>& work) {
    std::vector<std::unique_ptr<CWorkerThread>> helpers;
    // Counts from 1 because the caller is one of the threads; with threads at 1 or less, work
    // simply runs here.
    for (int i = 1; i < threads; ++i) {
        auto helper = std::make_unique<CWorkerThread>();
        if (!helper->Start(work)) {
            break; // no more threads to be had: those there are do the rest
        }
        helpers.push_back(std::move(helper));
    }
    work();
    for (const std::unique_ptr<CWorkerThread>& helper : helpers) {
        helper->Join();
    }
}
