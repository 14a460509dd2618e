#pragma once

#include <string>

// Why a reader or writer failed: which file or folder, what was wrong, and what the system said
// when it was the system. Returned by the call that failed; the run that made the call writes
// the log line, once.
struct Failure {
    std::string path;   // the file or folder, as the caller named it; may be empty
    std::string reason; // what was wrong, in words ("not a BSA archive", "Permission denied")
    int error = 0;      // the system's error number, or 0 when the reason is the tool's own

    // The reason the system gives for error (its strerror text).
    static Failure System(std::string path, int error);
    static Failure Because(std::string path, std::string reason);

    bool Empty() const { return path.empty() && reason.empty(); }
    // "PATH: reason", or the reason alone when there is no path.
    std::string Text() const;
};
