/*
 * Handles a command's output: it notes why a write failed, prints error messages, passes on log
 * text and turns a run's result into an exit status. Append keeps text in memory when there is no
 * stream, writes it at once, or holds it for Flush to write in one piece; text bound for a stream
 * goes through Write, which also looks after the progress line. The noted error is shared by the
 * whole process, so it has to be reset before each command.
 */
#include "CommandIo.h"

#include "Interrupt.h"
#include "RunEnd.h"
#include "ShownName.h"
#include "TerminalProgress.h"

#include <cerrno>
#include <cstring>

namespace {
int g_outputError = 0;
}

void NoteOutputError(std::FILE* stream) {
    // The reason of the first failed write, before later calls change errno.
    if (g_outputError == 0 && std::ferror(stream) != 0) {
        // 0 means that nothing failed, so a failure that left no errno is stored as EIO.
        g_outputError = errno != 0 ? errno : EIO;
    }
}

int OutputError() {
    return g_outputError;
}

void ResetOutputError() {
    g_outputError = 0;
}

void PrintCliError(std::FILE* err, std::string_view message) {
    std::fputs("varnhold-cli: ", err);
    std::fputs(ShownName(message).c_str(), err);
    std::fputc('\n', err);
}

int UsageError(const CommandContext& context, std::string_view message) {
    PrintCliError(context.err, message);
    std::fputc('\n', context.err);
    std::fwrite(context.usage.data(), 1, context.usage.size(), context.err);
    return kExitUsage;
}

void CStreamLogSink::Append(const char* text) {
    if (m_pStream == nullptr) {
        m_strKept += text;
        return;
    }
    if (!m_bHoldBack) {
        Write(text, std::strlen(text));
        return;
    }
    const Clock::time_point now = Clock::now();
    if (m_strHeld.empty()) {
        m_heldSince = now;
    }
    m_strHeld += text;
    // The age is tested only when more text arrives. Text held before a quiet spell stays until
    // Flush is called, as BeforeWait and Redirect do.
    if (m_strHeld.size() >= m_maxBytes || now - m_heldSince >= m_maxAge) {
        Flush();
    }
}

void CStreamLogSink::Flush() {
    if (m_strHeld.empty() || m_pStream == nullptr) {
        return;
    }
    Write(m_strHeld.data(), m_strHeld.size());
    m_strHeld.clear();
}

void CStreamLogSink::HoldBack(Clock::duration maxAge, size_t maxBytes) {
    m_bHoldBack = true;
    m_maxAge = maxAge;
    m_maxBytes = maxBytes;
}

void CStreamLogSink::Write(const char* text, size_t size) {
    // The progress line on the same terminal gives way, and waits for a line's end.
    if (m_pLine != nullptr) {
        m_pLine->Hide();
    }
    std::fwrite(text, 1, size, m_pStream);
    NoteOutputError(m_pStream);
    // An empty write has no last character to look at, and leaves the line state as it was.
    if (m_pLine != nullptr && size != 0) {
        std::fflush(m_pStream);
        m_pLine->SetLogMidLine(text[size - 1] != '\n');
    }
}

bool CInterruptProgress::OnProgress(int32_t, int32_t, float) {
    return !StopRequested();
}

void ReportFailure(std::FILE* err, const Failure& failure) {
    if (!failure.Empty()) {
        PrintCliError(err, failure.Text());
    }
}

int FinishSingleRun(RunResult result, const Failure& failure, std::FILE* err) {
    LogSingleRunEnd(result);
    if (result == RunCancelled) {
        return StopExitStatus();
    }
    if (result == RunFailed) {
        ReportFailure(err, failure);
        return kExitFailed;
    }
    return kExitOk;
}
