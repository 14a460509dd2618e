/*
 * Prints the texture references of one file, as tab-separated rows or as JSON objects. The handler
 * lists the table through CNifRewriter, optionally merges in what a wide scan of the same file
 * finds, and brings both cases into one vector that a single loop prints. Rows go to out while log
 * and progress go to err, so out can be piped. Nothing is printed unless every reading step
 * succeeded.
 */
#include "CommandArgs.h"
#include "CommandIo.h"
#include "FileIo.h"
#include "MergedScan.h"
#include "RowFormat.h"
#include "TerminalProgress.h"

#include <unistd.h>

namespace {

// Each value is the position of its option's row in kOptions, so the two lists must change
// together.
enum ListOption : size_t { kJson, kAll };

constexpr CliOption kOptions[] = {
    {.name = "--json", .help = "one JSON object per reference instead of the table"},
    {.name = "--all", .help = "the paths only the wide scan finds too"},
};

constexpr CliOperand kOperands[] = {{.name = "FILE"}};

struct ListRequest {
    std::string file;
    bool json = false; // JSON objects, not a table
    bool all = false;  // the wide scan's paths too
};

// The listed table with the paths only the wide scan finds, in file order; the file is read
// again, as the listing does not keep its bytes.
bool AddWideScan(const std::string& file, std::vector<TextureRef>& table,
                 std::vector<ScannedTexture>& all, Failure& failure) {
    CByteBuffer buffer(4096);
    if (!ReadWholeFile(file, buffer, failure)) {
        return false;
    }
    // The table is moved into the merge, so the caller must not use its entries afterwards.
    all = MergeWideScan(std::move(table), buffer);
    return true;
}

int RunList(const CommandArgs& args, const CommandContext& context) {
    ListRequest request;
    request.file = args.operands[0];
    request.json = args.Has(kJson);
    request.all = args.Has(kAll);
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
    // Log and progress line both write to err, so the sink has to know of the line to keep them
    // from mixing.
    log.Sink().ShareTerminal(&line);
    CNifRewriter rewriter(&line);
    std::vector<TextureRef> table;
    Failure failure;
    RunResult result = rewriter.ListTextures(request.file, table, &failure);
    line.Finish();
    std::vector<ScannedTexture> all;
    // The tests run left to right, so the second read happens only after a good listing with
    // --all. If it fails, the result becomes RunFailed and no row is printed, not even those
    // already listed.
    if (result == RunDone && request.all && !AddWideScan(request.file, table, all, failure)) {
        result = RunFailed;
    }
    // Without --all the entries are wrapped unchanged: a table of three gives the indexes 0, 1 and
    // 2, none marked wide. The paths are moved out of the table, which is not read again.
    if (result == RunDone && !request.all) {
        all.reserve(table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            all.push_back({i, std::move(table[i]), false});
        }
    }
    if (result == RunDone) {
        for (const ScannedTexture& texture : all) {
            if (request.json) {
                std::fputc('{', out);
                PrintJsonReferenceFields(out, texture.index, texture.ref);
                std::fputs(texture.wide ? ",\"scan\":\"wide\"}\n" : "}\n", out);
            } else {
                std::fprintf(out, "%zu\t%u\t", texture.index, texture.ref.offset);
                PrintPlainField(out, texture.ref.path);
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
    .usage = "varnhold-cli list [--json] [--all] FILE\n",
    .summary =
        "list     prints INDEX<TAB>OFFSET<TAB>PATH for every texture reference of FILE (control\n"
        "         bytes of a path as \\xHH); with --json one object per reference, its path's\n"
        "         bytes as Latin-1 characters. With --all the paths only the wide scan finds as\n"
        "         well, in file order, numbered after the others (in JSON with "
        "\"scan\":\"wide\").\n",
    .operands = kOperands,
    .tooFew = "list takes exactly one FILE",
    .tooMany = "list takes exactly one FILE",
    .dashOperands = true,
    .options = kOptions,
    .run = RunList,
};
