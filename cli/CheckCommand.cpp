#include "CommandArgs.h"
#include "CommandIo.h"
#include "FixInto.h"
#include "FolderBatch.h"
#include "GameDataPath.h"
#include "Interrupt.h"
#include "RowFormat.h"
#include "TerminalProgress.h"
#include "TextureCheck.h"

#include <unistd.h>

namespace {

enum CheckOption : size_t { kJson, kFixInto, kDryRun, kLayer };

constexpr std::string_view kFolder[] = {"OUT"};

constexpr CliOption kOptions[] = {
    {.name = "--json",
     .help = "one JSON object per path, found or not, instead of the missing paths' rows"},
    {.name = "--fix-into",
     .values = kFolder,
     .help = "write every model with a proposed fix into OUT, at its path under DATA_DIR, with "
             "those paths changed; DATA_DIR and its archives are never written"},
    {.name = "--dry-run",
     .shortName = "-n",
     .help = "with --fix-into: print the plan (each model, its old => new lines); write nothing"},
    {.name = "--layer",
     .values = kFolder,
     .help = "lay the folder OUT over DATA_DIR (again for more, highest last): its files are "
             "found, its models hide those of the same name"},
};

constexpr CliOperand kOperands[] = {{.name = "DATA_DIR", .optional = true}};

struct CheckRequest {
    std::string dataDir;             // empty: the game's Data folder
    bool json = false;               // every path as a JSON object, not the missing ones as a table
    std::string fixInto;             // the folder the fixed models go to; empty: no fix
    bool dryRun = false;             // the fix's plan only
    std::vector<std::string> layers; // folders laid over DATA_DIR, lowest first
};

// The fix: the check's log, then each model and its changes, then the counts.
int RunFix(const CheckRequest& request, const CommandContext& context) {
    CScopedLogSink log(context.err);
    CInterruptProgress progress;
    CTerminalProgress line(nullptr, ::fileno(context.err), {});
    log.Sink().ShareTerminal(&line);
    FixOptions options;
    options.jobs = DefaultBatchJobs();
    options.dryRun = request.dryRun;
    options.layers = request.layers;
    CheckSummary check;
    FixSummary summary;
    Failure failure;
    const RunResult result =
        RunFixInto(request.dataDir, request.fixInto, options, &progress, check, summary, &failure);
    line.Finish();
    if (result == RunCancelled) {
        return StopExitStatus();
    }
    if (result == RunFailed) {
        ReportFailure(context.err, failure);
        return kExitFailed;
    }
    return summary.refused == 0 && check.unreadable == 0 ? kExitOk : kExitFailed;
}

// Prints each model's paths as they come, in model order, and moves the progress line on.
class CCheckPrinter : public ICheckObserver {
public:
    CCheckPrinter(std::FILE* out, bool json, CTerminalProgress& line, bool outIsLineTerminal)
        : m_pOut(out), m_bJson(json), m_line(line), m_bShared(outIsLineTerminal) {}

    void OnModel(int32_t index, int32_t total, const CheckedModel& model,
                 const std::vector<CheckedTexture>& textures) override {
        m_line.BeginFile(index, total, model.name);
        for (const CheckedTexture& texture : textures) {
            if (m_bJson) {
                PrintJson(model, texture);
            } else if (texture.status == TextureStatus::Missing) {
                Hide();
                PrintPlainField(m_pOut, model.name);
                std::fprintf(m_pOut, "\t%zu\t", texture.index);
                PrintPlainField(m_pOut, texture.ref.path);
                std::fputc('\t', m_pOut);
                PrintPlainField(m_pOut, texture.fix.path);
                std::fputc('\n', m_pOut);
            }
            NoteOutputError(m_pOut);
        }
        m_line.EndFile();
    }

private:
    void PrintJson(const CheckedModel& model, const CheckedTexture& texture) {
        Hide();
        std::fputs("{\"model\":\"", m_pOut);
        PrintJsonBytes(m_pOut, model.name);
        std::fputs("\",", m_pOut);
        PrintJsonReferenceFields(m_pOut, texture.index, texture.ref);
        if (texture.wide) {
            std::fputs(",\"scan\":\"wide\"", m_pOut);
        }
        std::fprintf(m_pOut, ",\"status\":\"%s\",\"found\":[", TextureStatusName(texture.status));
        for (size_t i = 0; i < texture.places.size(); ++i) {
            std::fputs(i == 0 ? "\"" : ",\"", m_pOut);
            PrintJsonBytes(m_pOut, texture.places[i]);
            std::fputc('"', m_pOut);
        }
        std::fputc(']', m_pOut);
        PrintFix(texture.fix);
        std::fputs("}\n", m_pOut);
    }
    // "fix" is null when no rule made a path; "candidates" lists an ambiguous rule's.
    void PrintFix(const FixProposal& fix) {
        if (fix.path.empty()) {
            std::fputs(",\"fix\":null", m_pOut);
        } else {
            std::fputs(",\"fix\":{\"path\":\"", m_pOut);
            PrintJsonBytes(m_pOut, fix.path);
            std::fprintf(m_pOut, "\",\"why\":\"%s\"}", fix.why);
        }
        std::fputs(",\"candidates\":[", m_pOut);
        for (size_t i = 0; i < fix.candidates.size(); ++i) {
            std::fputs(i == 0 ? "\"" : ",\"", m_pOut);
            PrintJsonBytes(m_pOut, fix.candidates[i]);
            std::fputc('"', m_pOut);
        }
        std::fputc(']', m_pOut);
    }
    // The progress line gives way when the output goes to its terminal.
    void Hide() {
        if (m_bShared) {
            m_line.Hide();
        }
    }

    std::FILE* m_pOut;
    bool m_bJson;
    CTerminalProgress& m_line;
    bool m_bShared;
};

int RunCheck(const CommandArgs& args, const CommandContext& context) {
    CheckRequest request;
    request.dataDir = args.operands.empty() ? std::string() : args.operands[0];
    request.json = args.Has(kJson);
    for (const GivenOption& given : args.options) {
        if (given.option == kFixInto) {
            request.fixInto = given.values[0];
        } else if (given.option == kLayer) {
            request.layers.push_back(given.values[0]);
        }
    }
    request.dryRun = args.Has(kDryRun);
    std::FILE* out = context.out;
    std::FILE* err = context.err;
    if (request.dataDir.empty()) {
        request.dataDir = reg::GetGameDataFolder();
    }
    if (request.dataDir.empty()) {
        return UsageError(context,
                          "check needs a DATA_DIR: the game's Data folder was not found in "
                          "the Wine or Proton prefix");
    }
    if (request.dryRun && request.fixInto.empty()) {
        return UsageError(context, "check takes -n only with --fix-into");
    }
    if (!request.fixInto.empty()) {
        if (request.json) {
            return UsageError(context, "check takes --json or --fix-into, not both");
        }
        if (FolderInside(request.fixInto, request.dataDir)) {
            return UsageError(context, "check --fix-into needs an OUT outside DATA_DIR: the "
                                       "fixes would become part of the Data folder");
        }
        return RunFix(request, context);
    }
    // The paths go to standard output; the log, the summary and the progress line to error.
    CScopedLogSink log(err);
    CInterruptProgress progress;
    CTerminalProgress line(nullptr, ::fileno(err), {});
    log.Sink().ShareTerminal(&line);
    const bool shared = line.Enabled() && ::isatty(::fileno(out)) == 1;
    CCheckPrinter printer(out, request.json, line, shared);
    CheckOptions options;
    options.jobs = DefaultBatchJobs();
    options.layers = request.layers;
    CheckSummary summary;
    Failure failure;
    const RunResult result =
        RunTextureCheck(request.dataDir, options, &progress, &printer, summary, &failure);
    line.Finish();
    if (result == RunCancelled) {
        return StopExitStatus();
    }
    if (result == RunFailed) {
        ReportFailure(err, failure);
        return kExitFailed;
    }
    return summary.missing == 0 && summary.unreadable == 0 ? kExitOk : kExitFailed;
}

} // namespace

extern const CliCommand kCheckCommand = {
    .name = "check",
    .usage = "varnhold-cli check [DATA_DIR] [--layer OUT]... [--json]\n"
             "varnhold-cli check [DATA_DIR] --fix-into OUT [-n]\n",
    .summary =
        "check    prints MODEL<TAB>INDEX<TAB>PATH<TAB>FIX for every texture path of the models of "
        "DATA_DIR\n"
        "         (default: the game's Data folder) that leads to no loose file and no name in "
        "its\n"
        "         archives, FIX being the proposed new path (empty when there is none), then a\n"
        "         summary on standard error; with --json one object per path, with its \"status\"\n"
        "         (missing, loose, archive, prefixed), where it was found, its \"fix\" and\n"
        "         \"candidates\". Paths only the wide scan finds are checked too "
        "(\"scan\":\"wide\").\n"
        "         With --fix-into OUT every model with a proposal is written into OUT with those\n"
        "         paths changed (-n: the plan only). Exit status 1 when a path is missing or a\n"
        "         model cannot be read (with --fix-into: when a model is left out).\n",
    .operands = kOperands,
    .tooMany = "check takes at most one DATA_DIR",
    .options = kOptions,
    .run = RunCheck,
};
