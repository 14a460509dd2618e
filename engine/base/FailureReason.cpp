#include "FailureReason.h"

#include <cstring>
#include <new>

namespace {
// Per thread: a worker of a folder batch that meets a failure leaves the file to the thread that
// reports the run, which does it again and keeps the reason there.
thread_local std::string g_reason;
} // namespace

void ClearFailureReason() {
    g_reason.clear();
}

void SetFailureReason(const std::string& path, const std::string& reason) {
    try {
        g_reason = path + ": " + reason;
    } catch (const std::bad_alloc&) {
        // Out of memory: the reason is lost, the failure itself is still reported.
        g_reason.clear();
    }
}

void SetFailureError(const std::string& path, int error) {
    SetFailureReason(path, std::strerror(error));
}

const std::string& FailureReason() {
    return g_reason;
}
