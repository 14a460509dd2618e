#include "FailureReason.h"

#include <cstring>
#include <new>

namespace {
std::string g_reason;
}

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
