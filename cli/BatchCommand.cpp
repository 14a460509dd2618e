/*
 * Rewrites the models of one folder into another by replacement rules given on the command line.
 * The table at the end hands the parsed arguments to RunBatch, which has BatchRequestFromArgs turn
 * them into a request, prepares the folders and then starts the folder run. The log goes to
 * standard output, while progress and failures go to standard error. The outcome of the run
 * decides the exit status.
 */
#include "BatchCommand.h"

#include "CommandArgs.h"
#include "CommandIo.h"
#include "Interrupt.h"
#include "NewTexturePath.h"
#include "TerminalProgress.h"

#include <unistd.h>

namespace {

// Each value is the index of its row in kOptions, and BatchRequestFromArgs looks rows up by it. A
// new option must take the same position in both lists.
enum BatchOption : size_t {
    kOnlyModified,
    kIgnoreCase,
    kRecursive,
    kDryRun,
    kJobs,
    kAnywhere,
    kBeginning,
    kEnd,
};

constexpr std::string_view kNumber[] = {"N"};
// Two names, matching the two values that BatchRequestFromArgs reads for each rule.
constexpr std::string_view kRule[] = {"PATTERN", "REPLACEMENT"};

constexpr CliOption kOptions[] = {
    {.name = "--only-modified",
     .help = "skip the files in which no rule matched instead of copying them"},
    {.name = "--ignore-case",
     .shortName = "-i",
     .help = "match the patterns' ASCII letters without regard to case"},
    {.name = "--recursive",
     .shortName = "-r",
     .help = "also the files of all sub-folders, to the same relative paths"},
    {.name = "--dry-run",
     .shortName = "-n",
     .help = "print the log the run would print; write and create nothing"},
    {.name = "--jobs",
     .shortName = "-j",
     .values = kNumber,
     .kind = ValueKind::Number,
     .min = 1,
     .max = kMaxBatchJobs,
     .noun = "jobs",
     .help = "rewrite with N threads (default: the processors, at most 6)"},
    {.name = "--anywhere",
     .values = kRule,
     .group = "RULE",
     .help = "replace PATTERN by REPLACEMENT at the first place the path contains it"},
    {.name = "--beginning",
     .values = kRule,
     .group = "RULE",
     .help = "replace PATTERN by REPLACEMENT where the path begins with it"},
    {.name = "--end",
     .values = kRule,
     .group = "RULE",
     .help = "replace PATTERN by REPLACEMENT where the path ends with it"},
};

constexpr CliOperand kOperands[] = {{.name = "SOURCE_DIR"}, {.name = "DEST_DIR"}};
// The same text as the group of the three rule options. BatchRequestFromArgs compares against it
// too, so the spelling has to agree in all of these places.
constexpr std::string_view kRequiredGroups[] = {"RULE"};

// The progress line follows the files' turns.
class CLineObserver : public IBatchObserver {
public:
    explicit CLineObserver(CTerminalProgress& line) : m_line(line) {}
    void OnFileBegin(int32_t index, int32_t total, const std::string& name) override {
        m_line.BeginFile(index, total, name);
    }
    void OnFileEnd(int32_t) override { m_line.EndFile(); }

private:
    // Not owned: the line must outlive the observer, as the order of declarations in RunBatch
    // ensures.
    CTerminalProgress& m_line;
};

int RunBatch(const CommandArgs& args, const CommandContext& context) {
    BatchRequest request;
    // The arguments are judged before the folders are prepared, so a usage error ends the command
    // with no folder touched.
    if (std::string error; !BatchRequestFromArgs(args, request, error)) {
        return UsageError(context, error);
    }
    std::FILE* out = context.out;
    std::FILE* err = context.err;
    CScopedLogSink log(out);
    BatchOptions options = request.options;
    Failure failure;
    if (!PrepareBatchFolders(request.source, request.destination, options.dryRun, {}, &failure)) {
        ReportFailure(err, failure);
        return kExitFailed;
    }
    // Zero can only mean that --jobs was not given, since the option's own minimum is 1.
    if (options.jobs == 0) {
        options.jobs = DefaultBatchJobs();
    }
    CInterruptProgress progress;
    // Standard error shows the progress when it is a terminal, standard output the log.
    CTerminalProgress line(nullptr, ::fileno(err), {});
    // With the log redirected to a file there is nothing to share, and the progress line can stay
    // in place while log lines are written.
    if (::isatty(::fileno(out)) == 1) {
        log.Sink().ShareTerminal(&line);
    }
    CLineObserver observer(line);
    // A run that writes logs each file as it names it, so that a quit at any moment leaves no
    // file changed that the log does not name; a dry run changes nothing and holds lines back.
    if (options.dryRun) {
        log.Sink().HoldBack(kBatchLogMaxAge, kBatchLogMaxBytes);
    }
    const RunResult result =
        RunFolderBatch(request.source, request.destination, request.rules, options, &progress,
                       line.Enabled() ? &observer : nullptr, &failure);
    // Lines held back by a dry run must come out before the progress line ends and before a
    // failure is reported, so that the messages keep their order.
    log.Sink().Flush();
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

} // namespace

// Both operands are read without a check, so the caller must have made sure that there are two.
// The request is reset first; after a false return it may already hold the rules that came before
// the bad one.
bool BatchRequestFromArgs(const CommandArgs& args, BatchRequest& request, std::string& error) {
    request = BatchRequest{};
    request.source = args.operands[0];
    request.destination = args.operands[1];
    request.options.onlyModified = args.Has(kOnlyModified);
    request.options.recursive = args.Has(kRecursive);
    request.options.dryRun = args.Has(kDryRun);
    request.options.jobs = args.Number(kJobs, 0);
    request.ignoreCase = args.Has(kIgnoreCase);
    // Options are visited in the order given, which becomes the order of the rules: "--end a b
    // --anywhere c d" puts the End rule first. Ignoring case was read beforehand, so it covers
    // every rule wherever -i stands.
    for (const GivenOption& given : args.options) {
        if (kOptions[given.option].group != "RULE") {
            continue;
        }
        const std::string name(kOptions[given.option].name);
        const std::string& pattern = given.values[0];
        const std::string& replacement = given.values[1];
        if (pattern.empty()) {
            error = "the PATTERN of " + name + " is empty";
            return false;
        }
        // An empty message means that the replacement is acceptable; otherwise the message is
        // passed on as the usage error.
        if (error =
                NewTexturePathProblem("the REPLACEMENT of " + name + " " + pattern, replacement);
            !error.empty()) {
            return false;
        }
        // Anywhere is what remains after the other two, so a further option in the RULE group
        // would need its own branch here.
        const RuleLocation location = given.option == kBeginning ? Beginning
                                      : given.option == kEnd     ? End
                                                                 : Anywhere;
        request.rules.push_back({pattern, replacement, location, request.ignoreCase});
    }
    return true;
}

// A const object at namespace scope is private to its source file by default; extern makes it
// visible to the others.
extern const CliCommand kBatchCommand = {
    .name = "batch",
    .usage = "varnhold-cli batch SOURCE_DIR DEST_DIR [OPTION]... RULE [RULE]...\n"
             "    RULE is  --anywhere PATTERN REPLACEMENT | --beginning PATTERN REPLACEMENT"
             " | --end PATTERN REPLACEMENT\n",
    .summary =
        "batch    rewrites every *.nif file of SOURCE_DIR into DEST_DIR by the rules, in order.\n",
    .operands = kOperands,
    .tooFew = "batch needs a source and a destination",
    .tooMany = "batch takes one SOURCE_DIR and one DEST_DIR; the rest are options and RULEs",
    .options = kOptions,
    .requiredGroups = kRequiredGroups,
    .run = RunBatch,
};
