#include "Commands.h"

#include "BatchRun.h"
#include "FailureReason.h"
#include "Interrupt.h"
#include "Log.h"
#include "NifFolder.h"
#include "NifRewriter.h"
#include "TerminalProgress.h"
#include "Version.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's error number of the first write to a stream that failed during a command.
int g_outputError = 0;

// Keeps the reason of a stream's first failed write, before later calls change errno.
void NoteOutputError(std::FILE* stream) {
    if (g_outputError == 0 && std::ferror(stream) != 0) {
        g_outputError = errno != 0 ? errno : EIO;
    }
}

// Sends log lines to a stream, or keeps them (no stream) until the caller decides whether
// to show them.
class CStreamLogSink : public ILogSink {
public:
    explicit CStreamLogSink(std::FILE* stream) : m_pStream(stream) {}
    void Append(const char* text) override {
        if (m_pStream != nullptr) {
            // The progress line on the same terminal gives way, and waits for a line's end.
            if (m_pLine != nullptr) {
                m_pLine->Hide();
            }
            std::fputs(text, m_pStream);
            NoteOutputError(m_pStream);
            if (m_pLine != nullptr && *text != '\0') {
                std::fflush(m_pStream);
                m_pLine->SetLogMidLine(text[std::strlen(text) - 1] != '\n');
            }
        } else {
            m_strKept += text;
        }
    }
    void Clear() override { m_strKept.clear(); }
    void Redirect(std::FILE* stream) { m_pStream = stream; }
    // The progress line shown on the terminal that the stream writes to.
    void ShareTerminal(CTerminalProgress* line) { m_pLine = line; }
    const std::string& Kept() const { return m_strKept; }

private:
    std::FILE* m_pStream;
    std::string m_strKept;
    CTerminalProgress* m_pLine = nullptr;
};

class CInterruptProgress : public IProgressSink {
public:
    bool OnProgress(int32_t, int32_t, float) override { return !StopRequested(); }
};

// Installs a sink for the duration of one command.
class CScopedLogSink {
public:
    explicit CScopedLogSink(std::FILE* stream) : m_sink(stream) { SetLogSink(&m_sink); }
    ~CScopedLogSink() { SetLogSink(nullptr); }
    CScopedLogSink(const CScopedLogSink&) = delete;
    CScopedLogSink& operator=(const CScopedLogSink&) = delete;
    CStreamLogSink& Sink() { return m_sink; }

private:
    CStreamLogSink m_sink;
};

// The log names no reason for some failures; standard error gets the system's.
void ReportFailureReason(std::FILE* err) {
    if (!FailureReason().empty()) {
        std::fprintf(err, "varnhold-cli: %s\n", FailureReason().c_str());
    }
}

// The closing line of a single-file run, as the Single page writes it. A run that got to its
// end succeeded, also when a signal came after its last progress report: the destination has
// been replaced by then.
int FinishSingleRun(RunResult result, std::FILE* err) {
    if (result == RunCancelled) {
        LogPrintf("Aborted.\n");
        return StopExitStatus();
    }
    if (result == RunFailed) {
        ReportFailureReason(err);
        return kExitFailed;
    }
    LogPrintf("Operation completed successfully.\n");
    return kExitOk;
}

// A path of the plain listing: control bytes, which would break the table's rows, as \xHH.
void PrintPlainPath(std::FILE* out, const std::string& path) {
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            std::fprintf(out, "\\x%02X", byte);
        } else {
            std::fputc(byte, out);
        }
    }
}

// One reference as a JSON object. The path's bytes are taken as Latin-1 characters, so that
// every byte comes back unchanged; everything outside printable ASCII is escaped.
void PrintJsonReference(std::FILE* out, size_t index, const TextureRef& ref) {
    std::fprintf(out, "{\"index\":%zu,\"offset\":%u,\"path\":\"", index, ref.offset);
    for (const char c : ref.path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            std::fputc('\\', out);
            std::fputc(byte, out);
        } else if (byte < 0x20 || byte >= 0x7F) {
            std::fprintf(out, "\\u%04x", byte);
        } else {
            std::fputc(byte, out);
        }
    }
    std::fputs("\"}\n", out);
}

// A single-file run shows its progress line only once it has taken this long.
constexpr std::chrono::milliseconds kSingleRunFirstDraw{400};

int RunList(const CliRequest& request, std::FILE* out, std::FILE* err) {
    CScopedLogSink log(err);
    if (request.source.empty()) {
        LogPrintf("No source file selected.\n");
        return kExitFailed;
    }
    CInterruptProgress progress;
    // A file large enough to take more than a moment shows its progress on the terminal.
    CTerminalProgress line(&progress, ::fileno(err), {kSingleRunFirstDraw});
    line.SetSingleFile(request.source);
    log.Sink().ShareTerminal(&line);
    CNifRewriter rewriter(&line);
    std::vector<TextureRef> table;
    const RunResult result = rewriter.ListTextures(request.source, table);
    line.Finish();
    if (result == RunDone) {
        for (size_t i = 0; i < table.size(); ++i) {
            if (request.json) {
                PrintJsonReference(out, i, table[i]);
                NoteOutputError(out);
                continue;
            }
            std::fprintf(out, "%zu\t%u\t", i, table[i].offset);
            PrintPlainPath(out, table[i].path);
            std::fputc('\n', out);
            NoteOutputError(out);
        }
    }
    return FinishSingleRun(result, err);
}

int RunReplace(const CliRequest& request, std::FILE* out, std::FILE* err) {
    CScopedLogSink log(out);
    if (request.source.empty()) {
        LogPrintf("No source file selected!\n");
        return kExitFailed;
    }
    if (request.destination.empty()) {
        LogPrintf("No destination file selected!\n");
        return kExitFailed;
    }
    CInterruptProgress progress;
    CTerminalProgress line(&progress, ::fileno(err), {kSingleRunFirstDraw});
    line.SetSingleFile(request.source);
    if (::isatty(::fileno(out)) == 1) {
        log.Sink().ShareTerminal(&line);
    }
    std::vector<TextureRef> table;
    // The listing's own lines matter only when it does not succeed.
    log.Sink().Redirect(nullptr);
    const RunResult listed = CNifRewriter(&line).ListTextures(request.source, table);
    log.Sink().Redirect(out);
    if (listed != RunDone) {
        line.Finish();
        if (listed == RunFailed) {
            std::fputs(log.Sink().Kept().c_str(), err);
        }
        return FinishSingleRun(listed, err);
    }
    if (table.empty()) {
        LogPrintf("File has no external texture references!\n");
        return kExitFailed;
    }
    for (const auto& [index, path] : request.newPaths) {
        if (index >= table.size()) {
            line.Finish();
            std::fprintf(err, "varnhold-cli: %s lists entries 0 to %zu; there is no entry %u\n",
                         request.source.c_str(), table.size() - 1, index);
            return kExitUsage;
        }
        table[index].path = path;
    }
    CNifRewriter rewriter(&line);
    const RunResult result = rewriter.ReplaceTextures(request.source, request.destination, table);
    line.Finish();
    return FinishSingleRun(result, err);
}

// Whether mkdir would create path; when not, errno says why, as mkdir would.
bool CouldCreateDirectory(std::string path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT) {
        return false;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    return ::access(parent.c_str(), W_OK | X_OK) == 0;
}

int RunBatch(const CliRequest& request, std::FILE* out, std::FILE* err) {
    CScopedLogSink log(out);
    const std::string& source = request.source;
    const std::string& destination = request.destination;
    if (source.empty()) {
        LogPrintf("No source directory specified!\n");
        return kExitFailed;
    }
    if (!IsDirectory(source)) {
        LogPrintf("Source directory \"%s\" is not a directory!\n", source.c_str());
        ReportFailureReason(err);
        return kExitFailed;
    }
    if (destination.empty()) {
        LogPrintf("No destination directory specified!\n");
        return kExitFailed;
    }
    if (!IsDirectory(destination)) {
        // A dry run creates nothing, but fails where the real run could not create the folder.
        const bool made = request.dryRun ? CouldCreateDirectory(destination)
                                         : ::mkdir(destination.c_str(), 0777) == 0;
        if (!made) {
            // A folder that exists but cannot be listed: why it could not be listed.
            if (errno != EEXIST) {
                SetFailureError(destination, errno);
            }
            LogPrintf("Destination directory \"%s\" could not be created!\n", destination.c_str());
            ReportFailureReason(err);
            return kExitFailed;
        }
        LogPrintf("Created directory \"%s\".\n", destination.c_str());
    }
    CInterruptProgress progress;
    BatchOptions options;
    options.onlyModified = request.onlyModified;
    options.recursive = request.recursive;
    options.dryRun = request.dryRun;
    options.jobs = request.jobs > 0 ? request.jobs : DefaultBatchJobs();
    // Standard error shows the progress when it is a terminal, standard output the log.
    CTerminalProgress line(nullptr, ::fileno(err), {});
    const BatchDisplay display{&line, ::isatty(::fileno(out)) == 1};
    ClearFailureReason();
    const RunResult result =
        RunFolderBatch(source, destination, request.rules, options, log.Sink(), progress, display);
    line.Finish();
    int status = kExitOk;
    if (result == RunCancelled) {
        LogPrintf("\nAborted.\n");
        status = StopExitStatus();
    } else if (result == RunFailed) {
        ReportFailureReason(err);
        status = kExitFailed;
    } else if (!request.dryRun) {
        LogPrintf("Operation completed successfully.\n");
    }
    if (request.dryRun) {
        LogPrintf("Dry run: nothing written.\n");
    }
    return status;
}

} // namespace

int RunRequest(const CliRequest& request, std::FILE* out, std::FILE* err) {
    switch (request.command) {
    case CliCommand::Help:
        std::fputs(kUsage, out);
        NoteOutputError(out);
        return kExitOk;
    case CliCommand::Version:
        std::fputs("varnhold-cli " VARNHOLD_VERSION "\n", out);
        NoteOutputError(out);
        return kExitOk;
    case CliCommand::List:
        return RunList(request, out, err);
    case CliCommand::Replace:
        return RunReplace(request, out, err);
    case CliCommand::Batch:
        return RunBatch(request, out, err);
    }
    return kExitUsage;
}

int RunCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    CliRequest request;
    std::string error;
    if (!ParseCommandLine(args, request, error)) {
        std::fprintf(err, "varnhold-cli: %s\n\n%s", error.c_str(), kUsage);
        return kExitUsage;
    }
    ClearFailureReason();
    g_outputError = 0;
    int status = kExitFailed;
    try {
        status = RunRequest(request, out, err);
    } catch (const std::bad_alloc&) {
        std::fputs("varnhold-cli: out of memory\n", err);
    }
    // Output lost on a full disk or a closed pipe is a failure, as for the standard tools.
    errno = 0;
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        NoteOutputError(out);
        std::fprintf(err, "varnhold-cli: error writing the output: %s\n",
                     std::strerror(g_outputError));
        return status == kExitOk ? kExitFailed : status;
    }
    return status;
}
