#include "Interrupt.h"

#include "FileIo.h"

#include <csignal>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stopSignal = 0; // the signal that asked to stop, 0 while none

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
    return 128 + (g_stopSignal != 0 ? g_stopSignal : SIGINT);
}

void RequestStop() {
    g_stopSignal = SIGINT;
}

void ClearStopRequest() {
    g_stopSignal = 0;
}
