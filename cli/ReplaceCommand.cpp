/*
 * Writes a copy of a file in which chosen texture entries have new paths. The arguments become a
 * ReplaceRequest before any file is touched; then the source is listed, the new paths are put into
 * that table by index, and the whole table goes to ReplaceTextures with the destination. Both
 * passes share one progress line and one Failure. Every index is checked against the listing
 * before the writing pass starts, so a wrong one leaves DEST untouched.
 */
#include "ReplaceCommand.h"

#include "CommandArgs.h"
#include "CommandIo.h"
#include "NewTexturePath.h"
#include "TerminalProgress.h"

#include <charconv>
#include <unistd.h>

namespace {

constexpr CliOperand kOperands[] = {{.name = "SOURCE"},
                                    {.name = "DEST"},
                                    {.name = "INDEX=PATH", .optional = true, .repeats = true}};

// Splits at the first '=', so a path may itself hold one: 3=a=b.dds gives index 3 and path
// a=b.dds. The number must fill everything before the '='. Thus 3x=p, -1=p and =p are refused, as
// is 4294967296=p, which overflows 32 bits.
bool ParseAssignment(const std::string& arg, std::pair<uint32_t, std::string>& assignment) {
    const size_t equals = arg.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    const char* first = arg.data();
    const char* last = arg.data() + equals;
    uint32_t index = 0;
    const auto [end, status] = std::from_chars(first, last, index);
    if (status != std::errc() || end != last) {
        return false;
    }
    assignment = {index, arg.substr(equals + 1)};
    return true;
}

int RunReplace(const CommandArgs& args, const CommandContext& context) {
    ReplaceRequest request;
    if (std::string error; !ReplaceRequestFromArgs(args, request, error)) {
        return UsageError(context, error);
    }
    std::FILE* out = context.out;
    std::FILE* err = context.err;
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
    // The progress line is on err, so the log on out can disturb it only when out is a terminal
    // too.
    if (::isatty(::fileno(out)) == 1) {
        log.Sink().ShareTerminal(&line);
    }
    std::vector<TextureRef> table;
    // The listing's own lines matter only when it does not succeed.
    log.Sink().Redirect(nullptr);
    Failure failure;
    const RunResult listed = CNifRewriter(&line).ListTextures(request.source, table, &failure);
    // The log must be back on out before anything else is logged, or the messages below and those
    // of the writing pass would not show.
    log.Sink().Redirect(out);
    if (listed != RunDone) {
        line.Finish();
        // A failed listing has its held-back log lines written to err; a stopped one goes without
        // them.
        if (listed == RunFailed) {
            std::fputs(log.Sink().Kept().c_str(), err);
        }
        return FinishSingleRun(listed, failure, err);
    }
    if (table.empty()) {
        LogPrintf("File has no external texture references!\n");
        return kExitFailed;
    }
    for (const auto& [index, path] : request.newPaths) {
        // The empty table was turned away above, so size() - 1 cannot wrap. With three entries,
        // index 3 gives "lists entries 0 to 2; there is no entry 3".
        if (index >= table.size()) {
            line.Finish();
            PrintCliError(err, request.source + " lists entries 0 to " +
                                   std::to_string(table.size() - 1) + "; there is no entry " +
                                   std::to_string(index));
            return kExitUsage;
        }
        table[index].path = path;
    }
    CNifRewriter rewriter(&line);
    const RunResult result =
        rewriter.ReplaceTextures(request.source, request.destination, table, &failure);
    line.Finish();
    return FinishSingleRun(result, failure, err);
}

} // namespace

bool ReplaceRequestFromArgs(const CommandArgs& parsed, ReplaceRequest& request,
                            std::string& error) {
    // The first two operands are read without a check, so the caller must have made sure that both
    // are there.
    const std::vector<std::string>& args = parsed.operands;
    request = ReplaceRequest{};
    request.source = args[0];
    request.destination = args[1];
    for (size_t i = 2; i < args.size(); ++i) {
        std::pair<uint32_t, std::string> assignment;
        if (!ParseAssignment(args[i], assignment)) {
            error = "'" + args[i] + "' is not INDEX=PATH";
            return false;
        }
        if (error = NewTexturePathProblem("the PATH of " + args[i], assignment.second);
            !error.empty()) {
            return false;
        }
        for (const auto& earlier : request.newPaths) {
            // Indexes are compared as numbers, so 1=a.dds and 01=b.dds count as the same entry
            // given twice.
            if (earlier.first == assignment.first) {
                error = "index " + std::to_string(assignment.first) + " is given twice";
                return false;
            }
        }
        request.newPaths.push_back(std::move(assignment));
    }
    return true;
}

extern const CliCommand kReplaceCommand = {
    .name = "replace",
    .usage = "varnhold-cli replace SOURCE DEST [INDEX=PATH]...\n",
    .summary = "replace  writes SOURCE to DEST with the listed entries INDEX given new paths.\n",
    .operands = kOperands,
    .tooFew = "replace needs a source and a destination",
    .dashOperands = true,
    .run = RunReplace,
};
