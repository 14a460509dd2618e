#pragma once

#include <cstdint>
#include <string>

// Why a reader or writer failed: which file or folder, what was wrong, and what the system said
// when it was the system. Returned by the call that failed; the run that made the call writes
// the log line, once.
struct Failure {
    // What the failing call was doing, so that the run's line can say it in its own words.
    enum class Step : uint8_t {
        Other,  // the reason says it all
        Open,   // a file to be read could not be opened
        Read,   // it was opened, but is no file that can be read whole, or was not read in full
        Create, // the output, or a temporary file beside it, could not be created
        Write,  // writing, closing or naming the output failed
        Memory, // the memory could not hold what the file needs
        List,   // a folder could not be listed
    };

    std::string path;   // the file or folder, as the caller named it; may be empty
    std::string reason; // what was wrong, in words ("not a BSA archive", "Permission denied")
    int error = 0;      // the system's error number, or 0 when the reason is the tool's own
    Step step = Step::Other;

    // The reason the system gives for error (its strerror text).
    static Failure System(std::string path, int error, Step step = Step::Other);
    static Failure Because(std::string path, std::string reason, Step step = Step::Other);
    // The memory ran out while path was worked on.
    static Failure OutOfMemory(std::string path);

    bool Empty() const { return path.empty() && reason.empty(); }
    // "PATH: reason", or the reason alone when there is no path.
    std::string Text() const;
};
