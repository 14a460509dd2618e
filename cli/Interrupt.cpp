#include "Interrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void OnInterrupt(int) {
    g_stopRequested = 1;
}

} // namespace

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool StopRequested() {
    return g_stopRequested != 0;
}

void RequestStop() {
    g_stopRequested = 1;
}

void ClearStopRequest() {
    g_stopRequested = 0;
}
