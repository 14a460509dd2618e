#pragma once

#include "CommandSpec.h"
#include "Failure.h"
#include "Log.h"
#include "NifRewriter.h"
#include "ProgressSink.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

class CTerminalProgress;

// Exit statuses of the command-line front end.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A single-file run shows its progress line only once it has taken this long.
inline constexpr std::chrono::milliseconds kSingleRunFirstDraw{400};

// The system's error number of the first write to a stream that failed during a command, 0 if
// none did. Every write of a command's output is followed by NoteOutputError.
void NoteOutputError(std::FILE* stream);
int OutputError();
void ResetOutputError();

// A message of the command line's own on standard error, "varnhold-cli: MESSAGE", with control
// bytes as \xHH (ShownName), so that a name in it can neither forge a line nor move the cursor.
void PrintCliError(std::FILE* err, std::string_view message);

// Reports a usage error, followed by the usage text, and gives the usage exit status.
int UsageError(const CommandContext& context, std::string_view message);

// Sends log lines to a stream, or keeps them (no stream) until the caller decides whether
// to show them.
class CStreamLogSink : public ILogSink {
public:
    using Clock = std::chrono::steady_clock;

    explicit CStreamLogSink(std::FILE* stream) : m_pStream(stream) {}
    void Append(const char* text) override;
    void Clear() override { m_strKept.clear(); }
    // Writes the lines held back, if any.
    void Flush();
    void BeforeWait() override { Flush(); }
    void Redirect(std::FILE* stream) {
        Flush();
        m_pStream = stream;
    }
    // The progress line shown on the terminal that the stream writes to.
    void ShareTerminal(CTerminalProgress* line) { m_pLine = line; }
    // From now on the text is held back and written in large pieces (a write per line is
    // most of a run over many small files): once maxAge has passed since the oldest text held
    // or maxBytes are held, and whenever Flush is called.
    void HoldBack(Clock::duration maxAge, size_t maxBytes);
    const std::string& Kept() const { return m_strKept; }

private:
    void Write(const char* text, size_t size);

    std::FILE* m_pStream;
    std::string m_strKept;
    CTerminalProgress* m_pLine = nullptr;
    bool m_bHoldBack = false;
    Clock::duration m_maxAge{};
    size_t m_maxBytes = 0;
    std::string m_strHeld;
    Clock::time_point m_heldSince;
};

// How long and how much a batch holds back: a terminal still shows the lines promptly.
inline constexpr std::chrono::milliseconds kBatchLogMaxAge{50};
inline constexpr size_t kBatchLogMaxBytes = 64 * 1024;

// Installs a sink over a stream for the duration of one command.
class CScopedLogSink {
public:
    explicit CScopedLogSink(std::FILE* stream) : m_sink(stream) { SetLogSink(&m_sink); }
    ~CScopedLogSink() {
        m_sink.Flush();
        SetLogSink(nullptr);
    }
    CScopedLogSink(const CScopedLogSink&) = delete;
    CScopedLogSink& operator=(const CScopedLogSink&) = delete;
    CStreamLogSink& Sink() { return m_sink; }

private:
    CStreamLogSink m_sink;
};

// Goes on until a signal asks the run to stop; callable from any thread.
class CInterruptProgress : public IProgressSink {
public:
    bool OnProgress(int32_t, int32_t, float) override;
};

// The log names no reason for some failures; standard error gets the run's failure, which file
// and what was wrong, when it has one.
void ReportFailure(std::FILE* err, const Failure& failure);

// The closing line of a single-file run (LogSingleRunEnd), and the exit status. A
// run that got to its end succeeded, also when a signal came after its last progress report:
// the destination has been replaced by then.
int FinishSingleRun(RunResult result, const Failure& failure, std::FILE* err);
