#include "Interrupt.h"

#include "FileIo.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

// The signal that asked to stop, 0 while none. Atomic, not only volatile: a batch's worker
// threads read it too. Lock-free, so the handler may write it.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
    if (g_stopSignal != 0) {
        RemovePendingTemporaryFile();
        ::_exit(128 + signal);
    }
    g_stopSignal = signal;
}

extern "C" void OnQuitSignal(int signal) {
    RemovePendingTemporaryFile();
    ::_exit(128 + signal);
}

// Installs handler for signal unless the signal was ignored when the program started (a
// background job, nohup).
void InstallUnlessIgnored(int signal, void (*handler)(int)) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    // One handler at a time: a second signal is seen as second, never as first.
    sigemptyset(&action.sa_mask);
    for (const int blocked : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&action.sa_mask, blocked);
    }
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

void InstallSignalHandlers() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        InstallUnlessIgnored(signal, OnStopSignal);
    }
    InstallUnlessIgnored(SIGQUIT, OnQuitSignal);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool StopRequested() {
    return g_stopSignal != 0;
}

int StopExitStatus() {
    const int signal = g_stopSignal;
    return 128 + (signal != 0 ? signal : SIGINT);
}

void ClearStopRequest() {
    g_stopSignal = 0;
}
