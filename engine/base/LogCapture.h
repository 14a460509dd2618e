#pragma once

#include "Log.h"

#include <string>

// Log lines of threads that work side by side, kept apart: while a routing is installed, each
// thread's lines go to the text of its capture when it has one, to the output otherwise.

// Sends this thread's log lines to text while it exists.
class CLogCapture {
public:
    explicit CLogCapture(std::string& text);
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

private:
    std::string* m_pPrevious;
};

// Installs the routing over the sink installed when it is made (the output), and that sink
// again when it goes.
class CScopedLogRouting {
public:
    CScopedLogRouting();
    ~CScopedLogRouting();
    CScopedLogRouting(const CScopedLogRouting&) = delete;
    CScopedLogRouting& operator=(const CScopedLogRouting&) = delete;

    // The sink installed before, or one that drops the lines, as LogPrintf would with none.
    ILogSink& Output() { return m_pInstalled != nullptr ? *m_pInstalled : m_none; }

private:
    class CNullLogSink : public ILogSink {
    public:
        void Append(const char*) override {}
        void Clear() override {}
    };
    class CRoutingLogSink : public ILogSink {
    public:
        explicit CRoutingLogSink(ILogSink& output) : m_output(output) {}
        void Append(const char* text) override;
        void AppendTextureText(const char* text) override;
        void Clear() override { m_output.Clear(); }

    private:
        ILogSink& m_output;
    };

    ILogSink* m_pInstalled;
    CNullLogSink m_none;
    CRoutingLogSink m_router;
};
