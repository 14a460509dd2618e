#include "BatchCommand.h"

#include "CommandIo.h"
#include "CommandTable.h"
#include "Interrupt.h"
#include "NewTexturePath.h"
#include "TerminalProgress.h"

#include <charconv>
#include <unistd.h>

namespace {

bool ParseRuleOption(const std::string& option, RuleLocation& location) {
    if (option == "--anywhere") {
        location = Anywhere;
    } else if (option == "--beginning") {
        location = Beginning;
    } else if (option == "--end") {
        location = End;
    } else {
        return false;
    }
    return true;
}

// --jobs N, --jobs=N, -j N or -jN at args[i]: the number of arguments taken (1 or 2), 0 when
// args[i] is another option, -1 with error set when N is not a number of jobs.
int ParseJobs(const std::vector<std::string>& args, size_t i, int& jobs, std::string& error) {
    const std::string& option = args[i];
    std::string value;
    int taken = 1;
    if (option == "--jobs" || option == "-j") {
        if (i + 1 >= args.size()) {
            error = option + " needs a number of jobs";
            return -1;
        }
        value = args[i + 1];
        taken = 2;
    } else if (option.starts_with("--jobs=")) {
        value = option.substr(7);
    } else if (option.starts_with("-j")) {
        value = option.substr(2);
    } else {
        return 0;
    }
    const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    if (value.empty() || status != std::errc() || end != value.data() + value.size() || jobs < 1 ||
        jobs > kMaxBatchJobs) {
        error =
            "'" + value + "' is not a number of jobs from 1 to " + std::to_string(kMaxBatchJobs);
        return -1;
    }
    return taken;
}

// The progress line follows the files' turns.
class CLineObserver : public IBatchObserver {
public:
    explicit CLineObserver(CTerminalProgress& line) : m_line(line) {}
    void OnFileBegin(int32_t index, int32_t total, const std::string& name) override {
        m_line.BeginFile(index, total, name);
    }
    void OnFileEnd(int32_t) override { m_line.EndFile(); }

private:
    CTerminalProgress& m_line;
};

} // namespace

bool ParseBatchArgs(const std::vector<std::string>& args, BatchRequest& request,
                    std::string& error) {
    request = BatchRequest{};
    request.options.jobs = 0;
    if (args.size() < 2) {
        error = "batch needs a source and a destination";
        return false;
    }
    request.source = args[0];
    request.destination = args[1];
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& option = args[i];
        RuleLocation location = Anywhere;
        if (option == "--only-modified") {
            request.options.onlyModified = true;
            continue;
        }
        if (option == "--ignore-case" || option == "-i") {
            request.ignoreCase = true;
            continue;
        }
        if (option == "--recursive" || option == "-r") {
            request.options.recursive = true;
            continue;
        }
        if (option == "--dry-run" || option == "-n") {
            request.options.dryRun = true;
            continue;
        }
        if (const int taken = ParseJobs(args, i, request.options.jobs, error); taken != 0) {
            if (taken < 0) {
                return false;
            }
            i += static_cast<size_t>(taken - 1);
            continue;
        }
        if (!ParseRuleOption(option, location)) {
            error = "unknown option '" + option + "'";
            return false;
        }
        if (args.size() - i < 3) {
            error = option + " needs a PATTERN and a REPLACEMENT";
            return false;
        }
        if (args[i + 1].empty()) {
            error = "the PATTERN of " + option + " is empty";
            return false;
        }
        if (error = NewTexturePathProblem("the REPLACEMENT of " + option + " " + args[i + 1],
                                          args[i + 2]);
            !error.empty()) {
            return false;
        }
        request.rules.push_back({args[i + 1], args[i + 2], location});
        i += 2;
    }
    if (request.rules.empty()) {
        error = "batch needs at least one RULE";
        return false;
    }
    for (ReplacementRule& rule : request.rules) {
        rule.ignoreCase = request.ignoreCase;
    }
    return true;
}

int RunBatchCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    BatchRequest request;
    if (std::string error; !ParseBatchArgs(args, request, error)) {
        return UsageError(err, error);
    }
    CScopedLogSink log(out);
    BatchOptions options = request.options;
    Failure failure;
    if (!PrepareBatchFolders(request.source, request.destination, options.dryRun, {}, &failure)) {
        ReportFailure(err, failure);
        return kExitFailed;
    }
    if (options.jobs == 0) {
        options.jobs = DefaultBatchJobs();
    }
    CInterruptProgress progress;
    // Standard error shows the progress when it is a terminal, standard output the log.
    CTerminalProgress line(nullptr, ::fileno(err), {});
    if (::isatty(::fileno(out)) == 1) {
        log.Sink().ShareTerminal(&line);
    }
    CLineObserver observer(line);
    const RunResult result = RunFolderBatch(request.source, request.destination, request.rules,
                                            options, &progress, &observer, &failure);
    line.Finish();
    if (result == RunCancelled) {
        return StopExitStatus();
    }
    if (result == RunFailed) {
        ReportFailure(err, failure);
        return kExitFailed;
    }
    return kExitOk;
}
