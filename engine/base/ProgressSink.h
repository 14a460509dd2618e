#pragma once

#include <cstdint>

// Receives a run's progress; answering false stops the run at that point.
class IProgressSink {
public:
    // current: index of the file in work (0 in single-file runs); total: number of files (1 in
    // single-file runs); fraction: position within the file or phase, 0.0 to 1.0.
    virtual bool OnProgress(int32_t current, int32_t total, float fraction) = 0;

protected:
    ~IProgressSink() = default;
};
