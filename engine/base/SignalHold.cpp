/*
 * Blocks the stop signals for one thread; a repeated Hold returns early, so m_previous still has
 * the mask from before the first, which Release restores.
 */
#include "SignalHold.h"

#include <initializer_list>
#include <pthread.h>

void CSignalHold::Hold() {
    if (m_bHeld) {
        return;
    }
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&stops, signal);
    }
    m_bHeld = ::pthread_sigmask(SIG_BLOCK, &stops, &m_previous) == 0;
}

void CSignalHold::Release() {
    if (m_bHeld) {
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
        m_bHeld = false;
    }
}
