#include "CommandArgs.h"
#include "CommandIo.h"
#include "RowFormat.h"
#include "TerminalProgress.h"

#include <unistd.h>

namespace {

enum ListOption : size_t { kJson };

constexpr CliOption kOptions[] = {
    {.name = "--json", .help = "one JSON object per reference instead of the table"},
};

constexpr CliOperand kOperands[] = {{.name = "FILE"}};

struct ListRequest {
    std::string file;
    bool json = false; // JSON objects, not a table
};

int RunList(const CommandArgs& args, const CommandContext& context) {
    ListRequest request;
    request.file = args.operands[0];
    request.json = args.Has(kJson);
    std::FILE* out = context.out;
    std::FILE* err = context.err;
    CScopedLogSink log(err);
    if (request.file.empty()) {
        LogPrintf("No source file selected.\n");
        return kExitFailed;
    }
    CInterruptProgress progress;
    // A file large enough to take more than a moment shows its progress on the terminal.
    CTerminalProgress line(&progress, ::fileno(err), {kSingleRunFirstDraw});
    line.SetSingleFile(request.file);
    log.Sink().ShareTerminal(&line);
    CNifRewriter rewriter(&line);
    std::vector<TextureRef> table;
    Failure failure;
    const RunResult result = rewriter.ListTextures(request.file, table, &failure);
    line.Finish();
    if (result == RunDone) {
        for (size_t i = 0; i < table.size(); ++i) {
            if (request.json) {
                std::fputc('{', out);
                PrintJsonReferenceFields(out, i, table[i]);
                std::fputs("}\n", out);
            } else {
                std::fprintf(out, "%zu\t%u\t", i, table[i].offset);
                PrintPlainField(out, table[i].path);
                std::fputc('\n', out);
            }
            NoteOutputError(out);
        }
    }
    return FinishSingleRun(result, failure, err);
}

} // namespace

extern const CliCommand kListCommand = {
    .name = "list",
    .usage = "varnhold-cli list [--json] FILE\n",
    .summary =
        "list     prints INDEX<TAB>OFFSET<TAB>PATH for every texture reference of FILE (control\n"
        "         bytes of a path as \\xHH); with --json one object per reference, its path's\n"
        "         bytes as Latin-1 characters.\n",
    .operands = kOperands,
    .tooFew = "list takes exactly one FILE",
    .tooMany = "list takes exactly one FILE",
    .dashOperands = true,
    .options = kOptions,
    .run = RunList,
};
