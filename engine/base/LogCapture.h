#pragma once

#include "Log.h"

#include <string>

// Keeps the calling thread's log lines in text while it lives (texture text held as
// HoldTextureText holds it), then gives the thread back the sink it had: the lines of a file
// worked on ahead of its turn, shown once its turn comes.
class CLogCapture final : public ILogSink {
public:
    explicit CLogCapture(std::string& text) : m_text(text), m_installed(this) {}
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    void Append(const char* text) override { m_text += text; }
    void AppendTextureText(const char* text) override { HoldTextureText(m_text, text); }
    void Clear() override { m_text.clear(); }

private:
    std::string& m_text;
    CThreadLogSink m_installed;
};
