/*
 * Checks which texture paths of a game's models lead to a file, and either lists the results or
 * writes corrected models into a separate folder. RunCheck settles in steps what to look at: a
 * plain Data folder or a Mod Organizer 2 instance, the settings files, and then the folders laid
 * on top. These steps build on one another, so their order matters. After that it either hands
 * over to RunFix or runs the check with CCheckPrinter, which prints each model's rows as they
 * arrive. Both ways turn the run's result and its counts into the exit status.
 */
#include "CommandArgs.h"
#include "CommandIo.h"
#include "FixInto.h"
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

// Each value is the index of its row in kOptions, so the two lists must stay in the same order.
enum CheckOption : size_t { kJson, kMo2, kProfile, kMod, kFixInto, kDryRun, kLayer };

constexpr std::string_view kInstanceValue[] = {"INSTANCE"};
constexpr std::string_view kNameValue[] = {"NAME"};
constexpr std::string_view kFolder[] = {"OUT"};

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

// The value given last for a text option, empty when it was not given.
std::string TextOf(const CommandArgs& args, size_t option) {
    std::string value;
    // Later values replace earlier ones: "--profile A --profile B" gives B.
    for (const GivenOption& given : args.options) {
        if (given.option == option && !given.values.empty()) {
            value = given.values.front();
        }
    }
    return value;
}

// Optional, because the folder can also come from an instance or from the installed game.
constexpr CliOperand kOperands[] = {{.name = "DATA_DIR", .optional = true}};

// What the arguments ask for, before it is checked. RunCheck changes dataDir on the way: it may
// start as an instance's folder or empty, and names the real Data folder by the time the check
// starts.
struct CheckRequest {
    std::string dataDir;             // empty: the game's Data folder
    bool json = false;               // every path as a JSON object, not the missing ones as a table
    std::string mo2;                 // the Mod Organizer 2 instance, or empty
    std::string profile;             // its profile; empty for the selected one
    std::string mod;                 // the only layer whose models are checked, or empty
    std::string fixInto;             // the folder the fixed models go to; empty: no fix
    bool dryRun = false;             // the fix's plan only
    std::vector<std::string> layers; // folders laid over the Data folder, lowest first
};

// The fix: the check's log, then each model and its changes, then the counts.
int RunFix(const CheckRequest& request, const CheckOptions& check, const CommandContext& context) {
    // Log and progress line both go to standard error here, so they are made to share that
    // terminal.
    CScopedLogSink log(context.err);
    CInterruptProgress progress;
    CTerminalProgress line(nullptr, ::fileno(context.err), {});
    log.Sink().ShareTerminal(&line);
    FixOptions options;
    options.check = check;
    options.dryRun = request.dryRun;
    CheckSummary checked;
    FixSummary summary;
    Failure failure;
    const RunResult result = RunFixInto(request.dataDir, request.fixInto, options, &progress,
                                        checked, summary, &failure);
    // The progress line is ended before a failure is printed, so that the message starts on a line
    // of its own.
    line.Finish();
    if (result == RunCancelled) {
        return StopExitStatus();
    }
    if (result == RunFailed) {
        ReportFailure(context.err, failure);
        return kExitFailed;
    }
    // Missing paths alone don't fail a fix run. Only a refused model or one that could not be read
    // does, even though the run itself completed.
    return summary.refused == 0 && checked.unreadable == 0 ? kExitOk : kExitFailed;
}

// Prints each model's paths as they come, in model order, and moves the progress line on.
class CCheckPrinter : public ICheckObserver {
public:
    // Neither the stream nor the line is owned; both must live as long as the printer.
    CCheckPrinter(std::FILE* out, bool json, CTerminalProgress& line, bool outIsLineTerminal)
        : m_pOut(out), m_bJson(json), m_line(line), m_bShared(outIsLineTerminal) {}

    void OnModel(int32_t index, int32_t total, const CheckedModel& model,
                 const std::vector<CheckedTexture>& textures) override {
        m_line.BeginFile(index, total, model.name);
        for (const CheckedTexture& texture : textures) {
            // JSON covers each texture whatever its status, while the plain table is limited to
            // the missing and unloaded ones.
            if (m_bJson) {
                PrintJson(model, texture);
            } else if (texture.status == TextureStatus::Missing ||
                       texture.status == TextureStatus::Unloaded) {
                Hide();
                // A row has four fields with tabs between them. A model a.nif of mod Foo with a
                // missing path at index 3 gives "Foo:a.nif", 3, the path and the proposed fix. The
                // last tab is written even when there is no fix, so the number of fields stays the
                // same.
                PrintPlainField(m_pOut,
                                model.mod.empty() ? model.name : model.mod + ":" + model.name);
                std::fprintf(m_pOut, "\t%zu\t", texture.index);
                PrintPlainField(m_pOut, texture.ref.path);
                std::fputc('\t', m_pOut);
                PrintPlainField(m_pOut, texture.fix.path);
                std::fputc('\n', m_pOut);
            }
            // Called after each texture, in both formats, so that an output error is noted close
            // to the row that met it.
            NoteOutputError(m_pOut);
        }
        m_line.EndFile();
    }

private:
    void PrintJson(const CheckedModel& model, const CheckedTexture& texture) {
        Hide();
        // The string opened here is left open on purpose. Without a mod the quote written after
        // the if closes the model's name; with one, the mod's prefix closes it and that later
        // quote closes the mod's name.
        std::fputs("{\"model\":\"", m_pOut);
        PrintJsonBytes(m_pOut, model.name);
        if (!model.mod.empty()) {
            std::fputs("\",\"mod\":\"", m_pOut);
            PrintJsonBytes(m_pOut, model.mod);
        }
        std::fputs("\",", m_pOut);
        PrintJsonReferenceFields(m_pOut, texture.index, texture.ref);
        if (texture.wide) {
            std::fputs(",\"scan\":\"wide\"", m_pOut);
        }
        // The status name goes out unescaped, so it must not contain characters that JSON would
        // need escaped. Paths and names go through PrintJsonBytes instead.
        std::fprintf(m_pOut, ",\"status\":\"%s\",\"found\":[", TextureStatusName(texture.status));
        for (size_t i = 0; i < texture.places.size(); ++i) {
            // The first entry gets only its opening quote and later ones a comma before it, so no
            // places give [] and two give ["a","b"].
            std::fputs(i == 0 ? "\"" : ",\"", m_pOut);
            PrintJsonBytes(m_pOut, texture.places[i]);
            std::fputc('"', m_pOut);
        }
        std::fputc(']', m_pOut);
        // PrintFix begins with its own comma, so none is written here.
        PrintFix(texture.fix);
        std::fputs("}\n", m_pOut);
    }
    // "fix" is null when no rule made a path; "candidates" lists an ambiguous rule's.
    void PrintFix(const FixProposal& fix) {
        // The candidates follow in both cases, so an object has both keys whether or not there is
        // a fix.
        if (fix.path.empty()) {
            std::fputs(",\"fix\":null", m_pOut);
        } else {
            std::fputs(",\"fix\":{\"path\":\"", m_pOut);
            PrintJsonBytes(m_pOut, fix.path);
            // The reason is printed as it stands, so it has to be a plain string with nothing in
            // it to escape.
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
        // Must come before the first byte of a row; otherwise the row would be written onto the
        // end of the progress line.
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
    // A usage error and an instance that can't be read end differently: the first goes through
    // UsageError, the second is reported as a failure with kExitFailed.
    switch (ReadMo2Instance(request.mo2, mo2, instance, failure)) {
    case Mo2Read::Read:
        break;
    case Mo2Read::UsageError:
        return UsageError(context, failure.Text());
    case Mo2Read::Unreadable:
        ReportFailure(context.err, failure);
        return kExitFailed;
    }
    // The name has to match a layer exactly. Without this test a mistyped mod would go on to the
    // check as a layer that does not exist.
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
    // Empty when --mod was not given, which puts no limit on the models checked.
    options.onlyLayer = request.mod;
    // No value means that the caller goes on; a value is the exit status to return at once.
    return std::nullopt;
}

// The --layer folders laid over the check's layers (over the Data folder alone without an
// instance), each named by its folder's name.
void LayOver(const CheckRequest& request, CheckOptions& options) {
    if (request.layers.empty()) {
        return;
    }
    // An empty list stands for the Data folder alone. Once a layer is added the list is no longer
    // empty, so the Data folder must be entered first, as the lowest layer.
    if (options.layers.empty()) {
        options.layers.push_back({"Data", request.dataDir, LayerKind::Data});
    }
    for (const std::string& folder : request.layers) {
        std::string name = folder;
        // Trailing slashes would leave an empty name: "out/fix//" is cut to "out/fix" and then to
        // "fix". The size test also keeps back() from being called on an empty string.
        while (name.size() > 1 && name.back() == '/') {
            name.pop_back();
        }
        // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole name is kept.
        name = name.substr(name.rfind('/') + 1);
        // Only the name is shortened; the folder stays as it was given. Folders are added in
        // command-line order, so the last --layer is the highest.
        options.layers.push_back({name, folder, LayerKind::Mod});
    }
}

int RunCheck(const CommandArgs& args, const CommandContext& context) {
    CheckRequest request;
    request.dataDir = args.operands.empty() ? std::string() : args.operands[0];
    request.json = args.Has(kJson);
    request.mo2 = TextOf(args, kMo2);
    request.profile = TextOf(args, kProfile);
    request.mod = TextOf(args, kMod);
    // A repeated --fix-into replaces the earlier folder, while each --layer adds one more.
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
    // Has to come before the next step, which sets mo2 from DATA_DIR and so leaves both filled.
    if (!request.mo2.empty() && !request.dataDir.empty()) {
        return UsageError(context, "check takes a DATA_DIR or --mo2 INSTANCE, not both");
    }
    // A DATA_DIR that is itself an instance is treated as if it had been given with --mo2.
    if (request.mo2.empty() && !request.dataDir.empty() && IsMo2Instance(request.dataDir)) {
        request.mo2 = request.dataDir;
    }
    // Tested only now, so that --profile and --mod also work with an instance given as DATA_DIR.
    if (request.mo2.empty() && (!request.profile.empty() || !request.mod.empty())) {
        return UsageError(context, "check --profile and --mod need a Mod Organizer 2 instance");
    }
    CheckOptions options;
    Mo2Instance instance;
    if (!request.mo2.empty()) {
        if (const std::optional<int> status = ReadInstance(request, context, instance, options)) {
            return *status;
        }
        // From here on dataDir is the folder of the instance's first layer, replacing the
        // instance's own path if DATA_DIR had named it.
        request.dataDir = instance.layers.front().folder;
    }
    const platform::GameSettingsFiles settings = platform::FindCheckSettingsFiles(
        request.mo2.empty() ? nullptr : &instance, options.settingsSought);
    options.iniFile = settings.ini;
    options.pluginsFile = settings.plugins;
    // Reached with an empty folder when neither a DATA_DIR nor an instance was given; the
    // installed game is then looked up.
    if (request.dataDir.empty()) {
        request.dataDir = reg::GetGameDataFolder();
    }
    if (request.dataDir.empty()) {
        return UsageError(context,
                          "check needs a DATA_DIR: the game's Data folder was not found in "
                          "the Wine or Proton prefix");
    }
    options.jobs = DefaultBatchJobs();
    // Needs the final dataDir, because without an instance that folder is copied into the lowest
    // layer.
    LayOver(request, options);
    if (request.dryRun && request.fixInto.empty()) {
        return UsageError(context, "check takes -n only with --fix-into");
    }
    if (!request.fixInto.empty()) {
        if (request.json) {
            return UsageError(context, "check takes --json or --fix-into, not both");
        }
        // Runs after LayOver so that the --layer folders are compared as well. With DATA_DIR
        // /g/Data, an OUT of /g/Data/fixed is refused. The Data folder is tested on its own
        // because the list of layers may be empty.
        const bool inside =
            FolderInside(request.fixInto, request.dataDir) ||
            std::any_of(options.layers.begin(), options.layers.end(), [&](const DataLayer& layer) {
                return FolderInside(request.fixInto, layer.folder);
            });
        if (inside) {
            return UsageError(context, "check --fix-into needs an OUT outside DATA_DIR and its "
                                       "layers: the fixes would become part of what they fix");
        }
        return RunFix(request, options, context);
    }
    // The paths go to standard output; the log, the summary and the progress line to error.
    CScopedLogSink log(err);
    CInterruptProgress progress;
    CTerminalProgress line(nullptr, ::fileno(err), {});
    log.Sink().ShareTerminal(&line);
    // Rows and progress line can only collide when both appear on a terminal. With standard output
    // sent to a file this is false, and the printer leaves the line in place.
    const bool shared = line.Enabled() && ::isatty(::fileno(out)) == 1;
    CCheckPrinter printer(out, request.json, line, shared);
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
    // Here missing and unloaded paths do count as failure, unlike in RunFix, so a script can tell
    // from the status alone whether the check found a problem.
    return summary.missing == 0 && summary.unloaded == 0 && summary.unreadable == 0 ? kExitOk
                                                                                    : kExitFailed;
}

} // namespace

// There is no message for too few operands, since the only one is optional. The extern gives the
// constant external linkage, which a const object at namespace scope would otherwise lack.
extern const CliCommand kCheckCommand = {
    .name = "check",
    .usage = "varnhold-cli check [DATA_DIR] [--layer OUT]... [--json]\n"
             "varnhold-cli check --mo2 INSTANCE [--profile NAME] [--mod NAME] [--layer OUT]... "
             "[--json]\n"
             "varnhold-cli check [DATA_DIR | --mo2 INSTANCE ...] --fix-into OUT [-n]\n",
    .summary =
        "check    prints MODEL<TAB>INDEX<TAB>PATH<TAB>FIX for every texture path of the models of "
        "DATA_DIR\n"
        "         (default: the game's Data folder) that leads to no loose file and no name in "
        "its\n"
        "         archives, FIX being the proposed new path (empty when there is none), then a\n"
        "         summary on standard error; with --json one object per path, with its \"status\"\n"
        "         (missing, loose, archive, prefixed, unloaded), where it was found, its \"fix\"\n"
        "         and \"candidates\". Paths only the wide scan finds are checked too "
        "(\"scan\":\"wide\").\n"
        "         Over a Mod Organizer 2 instance: the models and files the game sees through its\n"
        "         profile, MODEL and each place after its mod's name and ':'. Only the archives\n"
        "         the game's INI and active plugins load count; a path only in others is\n"
        "         \"unloaded\" and listed with the missing. With --fix-into OUT every model with\n"
        "         a proposal is written into OUT with those paths changed (-n: the plan only).\n"
        "         Exit status 1 when a path is missing or unloaded or a model cannot be read\n"
        "         (with --fix-into: when a model is left out).\n",
    .operands = kOperands,
    .tooMany = "check takes at most one DATA_DIR",
    .options = kOptions,
    .run = RunCheck,
};
