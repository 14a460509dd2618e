#pragma once

#include "ProgressSink.h"

#include <cstdint>

// The reports of one file's walk or rebuild: the run's sink, told the file's index and the
// count of files of the run with the fraction of the file passed. No sink always goes on.
class CFileProgress {
public:
    explicit CFileProgress(IProgressSink* sink) : m_pSink(sink) {}

    // The file index and count of a folder run; a single-file run keeps 0 of 1.
    void SetFileCounters(int32_t current, int32_t total) {
        m_current = current;
        m_total = total;
    }

    bool Report(float fraction) const;
    // position / (length - 1); a buffer of one byte or none reports 1.0.
    bool ReportPosition(uint64_t position, uint32_t length) const;

private:
    IProgressSink* m_pSink;
    int32_t m_current = 0;
    int32_t m_total = 1;
};
