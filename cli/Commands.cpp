#include "Commands.h"

#include "Interrupt.h"
#include "Log.h"
#include "NifFolder.h"
#include "NifRewriter.h"
#include "Version.h"

#include <string>
#include <sys/stat.h>

namespace {

// Sends log lines to a stream, or keeps them (no stream) until the caller decides whether
// to show them.
class CStreamLogSink : public ILogSink {
public:
    explicit CStreamLogSink(std::FILE* stream) : m_pStream(stream) {}
    void Append(const char* text) override {
        if (m_pStream != nullptr) {
            std::fputs(text, m_pStream);
        } else {
            m_strKept += text;
        }
    }
    void Clear() override { m_strKept.clear(); }
    void Redirect(std::FILE* stream) { m_pStream = stream; }
    const std::string& Kept() const { return m_strKept; }

private:
    std::FILE* m_pStream;
    std::string m_strKept;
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

// The closing line of a single-file run, as the Single page writes it.
int FinishSingleRun(RunResult result) {
    if (result == RunCancelled || StopRequested()) {
        LogPrintf("Aborted.\n");
        return kExitInterrupted;
    }
    if (result == RunFailed) {
        return kExitFailed;
    }
    LogPrintf("Operation completed successfully.\n");
    return kExitOk;
}

int RunList(const CliRequest& request, std::FILE* out, std::FILE* err) {
    CScopedLogSink log(err);
    if (request.source.empty()) {
        LogPrintf("No source file selected.\n");
        return kExitFailed;
    }
    CInterruptProgress progress;
    CNifRewriter rewriter(&progress);
    std::vector<TextureRef> table;
    const RunResult result = rewriter.ListTextures(request.source, table);
    if (result == RunDone) {
        for (size_t i = 0; i < table.size(); ++i) {
            std::fprintf(out, "%zu\t%u\t", i, table[i].offset);
            std::fwrite(table[i].path.data(), 1, table[i].path.size(), out);
            std::fputc('\n', out);
        }
    }
    return FinishSingleRun(result);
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
    std::vector<TextureRef> table;
    // The listing's own lines matter only when it does not succeed.
    log.Sink().Redirect(nullptr);
    const RunResult listed = CNifRewriter(&progress).ListTextures(request.source, table);
    log.Sink().Redirect(out);
    if (listed != RunDone) {
        if (listed == RunFailed) {
            std::fputs(log.Sink().Kept().c_str(), err);
        }
        return FinishSingleRun(listed);
    }
    if (table.empty()) {
        LogPrintf("File has no external texture references!\n");
        return kExitFailed;
    }
    for (const auto& [index, path] : request.newPaths) {
        if (index >= table.size()) {
            std::fprintf(err, "varnhold-cli: %s lists entries 0 to %zu; there is no entry %u\n",
                         request.source.c_str(), table.size() - 1, index);
            return kExitUsage;
        }
        table[index].path = path;
    }
    CNifRewriter rewriter(&progress);
    return FinishSingleRun(rewriter.ReplaceTextures(request.source, request.destination, table));
}

int RunBatch(const CliRequest& request, std::FILE* out) {
    CScopedLogSink log(out);
    const std::string& source = request.source;
    const std::string& destination = request.destination;
    if (source.empty()) {
        LogPrintf("No source directory specified!\n");
        return kExitFailed;
    }
    if (!IsDirectory(source)) {
        LogPrintf("Source directory \"%s\" is not a directory!\n", source.c_str());
        return kExitFailed;
    }
    if (destination.empty()) {
        LogPrintf("No destination directory specified!\n");
        return kExitFailed;
    }
    if (!IsDirectory(destination)) {
        if (::mkdir(destination.c_str(), 0777) != 0) {
            LogPrintf("Destination directory \"%s\" could not be created!\n", destination.c_str());
            return kExitFailed;
        }
        LogPrintf("Created directory \"%s\".\n", destination.c_str());
    }
    CInterruptProgress progress;
    CNifRewriter rewriter(&progress);
    rewriter.SetReferencePause(std::chrono::milliseconds(0));
    const RunResult result =
        rewriter.ProcessFolder(source, destination, request.rules, request.onlyModified);
    if (StopRequested()) {
        LogPrintf("\nAborted.\n");
        return kExitInterrupted;
    }
    if (result == RunFailed) {
        return kExitFailed;
    }
    LogPrintf("Operation completed successfully.\n");
    return kExitOk;
}

} // namespace

int RunRequest(const CliRequest& request, std::FILE* out, std::FILE* err) {
    switch (request.command) {
    case CliCommand::Help:
        std::fputs(kUsage, out);
        return kExitOk;
    case CliCommand::Version:
        std::fputs("varnhold-cli " VARNHOLD_VERSION "\n", out);
        return kExitOk;
    case CliCommand::List:
        return RunList(request, out, err);
    case CliCommand::Replace:
        return RunReplace(request, out, err);
    case CliCommand::Batch:
        return RunBatch(request, out);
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
    return RunRequest(request, out, err);
}
