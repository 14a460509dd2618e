#pragma once

#include <string>

// The log channel. Every message carries its own line end; a line may be built from several
// calls. Each thread logs to a sink of its own, given to it by whoever starts the thread, so
// that the lines of a run never mix with what another thread logs meanwhile; a thread that was
// given none logs nothing.
class ILogSink {
public:
    virtual void Append(const char* text) = 0;
    virtual void Clear() = 0;
    // Text whose bytes beyond its ASCII words are texture paths, not file or folder names: a
    // sink that shows text decodes the two differently. A sink of bytes takes it as any text.
    virtual void AppendTextureText(const char* text) { Append(text); }
    // The thread that logs is about to wait: a sink that holds text back writes it now.
    virtual void BeforeWait() {}

protected:
    ~ILogSink() = default;
};

// Installs the sink that receives every later log call of the calling thread and returns it.
ILogSink* SetLogSink(ILogSink* sink);
// The calling thread's sink, or null.
ILogSink* CurrentLogSink();

// Gives the calling thread a sink while it lives, then the one it had before.
class CThreadLogSink {
public:
    explicit CThreadLogSink(ILogSink* sink) : m_pPrevious(CurrentLogSink()) { SetLogSink(sink); }
    ~CThreadLogSink() { SetLogSink(m_pPrevious); }
    CThreadLogSink(const CThreadLogSink&) = delete;
    CThreadLogSink& operator=(const CThreadLogSink&) = delete;

private:
    ILogSink* m_pPrevious;
};

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
// Formats like printf and hands the whole text to the calling thread's sink; does nothing while
// the thread has none.
void LogPrintf(const char* format, ...);

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
// As LogPrintf, for a text whose arguments are texture paths (AppendTextureText).
void LogTexturePrintf(const char* format, ...);

void ClearLog();

// Log text held as one string until it is handed on (the lines of a file in work, of a run on
// another thread): texture text is kept between two NUL bytes, which no logged text holds.
void HoldTextureText(std::string& held, const char* text);
// Hands held text to sink, each piece as the kind it was logged as.
void AppendHeldText(ILogSink& sink, const std::string& held);
