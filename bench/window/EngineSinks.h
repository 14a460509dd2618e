#pragma once

#include "Log.h"
#include "ProgressSink.h"

#include <cstdint>
#include <string>

// The sinks of a case's engine-alone side: the log kept as the command line's output would be,
// every line collected, and progress that never stops the run.
class CStringLog : public ILogSink {
public:
    void Append(const char* text) override { m_text += text; }
    void Clear() override { m_text.clear(); }

    std::string m_text;
};

class CGoOn : public IProgressSink {
public:
    bool OnProgress(int32_t, int32_t, float) override { return true; }
};
