#pragma once

#include "Failure.h"
#include "FileIo.h"
#include "RunResult.h"

#include <new>
#include <string>

// Runs body(), the whole of a run or an operation, which leaves in why what made it fail.
// Memory that runs out inside it fails it for path, logged once: the one place of a run where
// that is caught.
template <typename Body>
RunResult CatchingMemory(const std::string& path, Failure& why, const Body& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        why = Failure::OutOfMemory(path);
        LogFileFailure(why);
        return RunFailed;
    }
}

// Hands a run's failure to its caller: why after a run that failed, nothing after any other.
inline void GiveFailure(RunResult result, const Failure& why, Failure* failure) {
    if (failure != nullptr) {
        *failure = result == RunFailed ? why : Failure{};
    }
}
