#include "CommandArgs.h"
#include "CommandIo.h"
#include "FolderBatch.h"
#include "GameDataPath.h"
#include "GameSettingsFiles.h"
#include "Interrupt.h"
#include "ModOrganizer.h"
#include "RowFormat.h"
#include "TerminalProgress.h"
#include "TextureCheck.h"

#include <algorithm>
#include <optional>
#include <unistd.h>

namespace {

enum CheckOption : size_t { kJson, kMo2, kProfile, kMod };

constexpr std::string_view kInstanceValue[] = {"INSTANCE"};
constexpr std::string_view kNameValue[] = {"NAME"};

constexpr CliOption kOptions[] = {
    {.name = "--json",
     .help = "one JSON object per path, found or not, instead of the missing paths' rows"},
    {.name = "--mo2",
     .values = kInstanceValue,
     .help = "check the Data folder the game sees through this Mod Organizer 2 instance (a\n"
             "DATA_DIR holding ModOrganizer.ini is taken as one too)"},
    {.name = "--profile",
     .values = kNameValue,
     .help = "the instance's profile to check (default: the one it has selected)"},
    {.name = "--mod",
     .values = kNameValue,
     .help = "check only the models of this mod of the profile (\"Data\", \"overwrite\" or a\n"
             "mod's folder name), against everything the profile has"},
};

// The value given last for a text option, empty when it was not given.
std::string TextOf(const CommandArgs& args, size_t option) {
    std::string value;
    for (const GivenOption& given : args.options) {
        if (given.option == option && !given.values.empty()) {
            value = given.values.front();
        }
    }
    return value;
}

constexpr CliOperand kOperands[] = {{.name = "DATA_DIR", .optional = true}};

struct CheckRequest {
    std::string dataDir; // empty: the game's Data folder
    bool json = false;   // every path as a JSON object, not the missing ones as a table
    std::string mo2;     // the Mod Organizer 2 instance, or empty
    std::string profile; // its profile; empty for the selected one
    std::string mod;     // the only layer whose models are checked, or empty
};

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
            } else if (texture.status == TextureStatus::Missing ||
                       texture.status == TextureStatus::Unloaded) {
                Hide();
                PrintPlainField(m_pOut,
                                model.mod.empty() ? model.name : model.mod + ":" + model.name);
                std::fprintf(m_pOut, "\t%zu\t", texture.index);
                PrintPlainField(m_pOut, texture.ref.path);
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
        if (!model.mod.empty()) {
            std::fputs("\",\"mod\":\"", m_pOut);
            PrintJsonBytes(m_pOut, model.mod);
        }
        std::fputs("\",", m_pOut);
        PrintJsonReferenceFields(m_pOut, texture.index, texture.ref);
        std::fprintf(m_pOut, ",\"status\":\"%s\",\"found\":[", TextureStatusName(texture.status));
        for (size_t i = 0; i < texture.places.size(); ++i) {
            std::fputs(i == 0 ? "\"" : ",\"", m_pOut);
            PrintJsonBytes(m_pOut, texture.places[i]);
            std::fputc('"', m_pOut);
        }
        std::fputs("]}\n", m_pOut);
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

// Reads the instance the request names into options' layers; an exit status when it cannot.
std::optional<int> ReadInstance(const CheckRequest& request, const CommandContext& context,
                                Mo2Instance& instance, CheckOptions& options) {
    Mo2Options mo2;
    mo2.profile = request.profile;
    Failure failure;
    switch (ReadMo2Instance(request.mo2, mo2, instance, failure)) {
    case Mo2Read::Read:
        break;
    case Mo2Read::UsageError:
        return UsageError(context, failure.Text());
    case Mo2Read::Unreadable:
        ReportFailure(context.err, failure);
        return kExitFailed;
    }
    if (!request.mod.empty()) {
        const bool known =
            std::any_of(instance.layers.begin(), instance.layers.end(),
                        [&](const DataLayer& layer) { return layer.name == request.mod; });
        if (!known) {
            return UsageError(context, "check --mod: profile \"" + instance.profile +
                                           "\" has no enabled mod \"" + request.mod + "\"");
        }
    }
    options.layers = instance.layers;
    options.onlyLayer = request.mod;
    return std::nullopt;
}

int RunCheck(const CommandArgs& args, const CommandContext& context) {
    CheckRequest request;
    request.dataDir = args.operands.empty() ? std::string() : args.operands[0];
    request.json = args.Has(kJson);
    request.mo2 = TextOf(args, kMo2);
    request.profile = TextOf(args, kProfile);
    request.mod = TextOf(args, kMod);
    std::FILE* out = context.out;
    std::FILE* err = context.err;
    if (!request.mo2.empty() && !request.dataDir.empty()) {
        return UsageError(context, "check takes a DATA_DIR or --mo2 INSTANCE, not both");
    }
    if (request.mo2.empty() && !request.dataDir.empty() && IsMo2Instance(request.dataDir)) {
        request.mo2 = request.dataDir;
    }
    if (request.mo2.empty() && (!request.profile.empty() || !request.mod.empty())) {
        return UsageError(context, "check --profile and --mod need a Mod Organizer 2 instance");
    }
    CheckOptions options;
    Mo2Instance instance;
    if (!request.mo2.empty()) {
        if (const std::optional<int> status = ReadInstance(request, context, instance, options)) {
            return *status;
        }
        request.dataDir = instance.layers.front().folder;
    }
    const platform::GameSettingsFiles settings = platform::FindCheckSettingsFiles(
        request.mo2.empty() ? nullptr : &instance, options.settingsSought);
    options.iniFile = settings.ini;
    options.pluginsFile = settings.plugins;
    if (request.dataDir.empty()) {
        request.dataDir = reg::GetGameDataFolder();
    }
    if (request.dataDir.empty()) {
        return UsageError(context,
                          "check needs a DATA_DIR: the game's Data folder was not found in "
                          "the Wine or Proton prefix");
    }
    // The paths go to standard output; the log, the summary and the progress line to error.
    CScopedLogSink log(err);
    CInterruptProgress progress;
    CTerminalProgress line(nullptr, ::fileno(err), {});
    log.Sink().ShareTerminal(&line);
    const bool shared = line.Enabled() && ::isatty(::fileno(out)) == 1;
    CCheckPrinter printer(out, request.json, line, shared);
    options.jobs = DefaultBatchJobs();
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
    return summary.missing == 0 && summary.unloaded == 0 && summary.unreadable == 0 ? kExitOk
                                                                                    : kExitFailed;
}

} // namespace

extern const CliCommand kCheckCommand = {
    .name = "check",
    .usage = "varnhold-cli check [DATA_DIR] [--json]\n"
             "varnhold-cli check --mo2 INSTANCE [--profile NAME] [--mod NAME] [--json]\n",
    .summary =
        "check    prints MODEL<TAB>INDEX<TAB>PATH for every texture path of the models of "
        "DATA_DIR\n"
        "         (default: the game's Data folder) that leads to no loose file and no name in "
        "its\n"
        "         archives, then a summary on standard error; with --json one object per path,\n"
        "         with its \"status\" (missing, loose, archive, prefixed, unloaded) and where it\n"
        "         was found. Over a Mod Organizer 2 instance: the models and files the game sees\n"
        "         through its profile, MODEL and each place after its mod's name and ':'. Only\n"
        "         the archives the game's INI and active plugins load count; a path only in\n"
        "         others is \"unloaded\" and listed with the missing.\n"
        "         Exit status 1 when a path is missing or unloaded or a model cannot be read.\n",
    .operands = kOperands,
    .tooMany = "check takes at most one DATA_DIR",
    .options = kOptions,
    .run = RunCheck,
};
