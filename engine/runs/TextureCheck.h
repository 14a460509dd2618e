#pragma once

#include "CheckSummary.h"
#include "DataLayer.h"
#include "Failure.h"
#include "FixProposal.h"
#include "NifRewriter.h"
#include "ProgressSink.h"
#include "TextureRef.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where a texture path of a model leads, looked up as the game does.
enum class TextureStatus {
    Missing,  // nowhere
    Loose,    // a loose file under the Data folder (archives may have it too)
    Archive,  // only in archives
    Prefixed, // nowhere as it stands, but found with "textures\" in front
    Unloaded, // only in archives the game does not load, as it stands or with "textures\"
};

// "missing", "loose", "archive", "prefixed", "unloaded".
const char* TextureStatusName(TextureStatus status);

// One model of the Data folder.
struct CheckedModel {
    std::string name;        // relative to the Data folder, or "ARCHIVE.bsa:meshes\x.nif"
    std::string archive;     // the archive's file name for a model inside one, else empty
    std::string archivedAs;  // its name inside that archive
    std::string mod;         // the layer it comes from in a layered check, else empty
    std::string path;        // where it is read: the model's file, or its archive's file
    uint64_t size = 0;       // its bytes, once read
    bool endedEarly = false; // the scan stopped at a length field that was not valid
    std::string error;       // why the model could not be read; empty when it was
};

// One texture path of a model.
struct CheckedTexture {
    size_t index = 0;  // the reference's place in its model, as "list --all" numbers it
    TextureRef ref;    // its path and offset, as list gives them
    bool wide = false; // only the wide scan found it
    TextureStatus status = TextureStatus::Missing;
    // Every place that has it (for Prefixed, the prefixed form; for Unloaded, the archives the
    // game does not load): loose files as paths relative to the Data folder, then archives by
    // file name. In a layered check each is named after its layer, "Better Chairs:textures\x.dds".
    std::vector<std::string> places;
    FixProposal fix; // for a path that leads nowhere the game looks (Missing, Prefixed, Unloaded)
};

// Receives each model's results, in model order, on the thread that runs the check.
class ICheckObserver {
public:
    virtual void OnModel(int32_t index, int32_t total, const CheckedModel& model,
                         const std::vector<CheckedTexture>& textures) = 0;

protected:
    ~ICheckObserver() = default;
};

struct CheckOptions {
    // From the number of jobs alone, as most callers give it.
    CheckOptions(int jobsToRun = 1) : jobs(jobsToRun) {}

    int jobs = 1; // threads that read and scan the models
    // The Data folder the game sees through a mod manager, lowest layer first: when given, the
    // check goes over its view instead of the dataDir it is given.
    std::vector<DataLayer> layers{};
    std::string onlyLayer{}; // with layers: check only the models of this layer (by its name)
    // The caller looked for the game's INI and plugins.txt, so the summary says whether the
    // archives loaded were known; iniFile and pluginsFile are empty where none was found.
    bool settingsSought = false;
    std::string iniFile{};     // the game's INI, naming the archives it loads
    std::string pluginsFile{}; // its plugins.txt, whose active plugins bring their archives
};

// Checks every texture path of every model of a Data folder: the *.nif files anywhere under
// dataDir (names without regard to case) and the .nif files inside every *.bsa directly in it,
// against every loose file under dataDir and every name in those archives, compared as the
// game compares them (ASCII case and '/' against '\' do not matter, but a path with '/' is found
// among loose files only, as the game never finds one in an archive). A path found nowhere that
// does not begin with "textures\" is looked up again with it in front. Besides the paths of the
// strict scan, those only the wide scan finds are checked (MergeWideScan). Each path that leads
// nowhere the game looks gets its proposed fix (ProposeFix) over every indexed texture.
//
// With an INI (options.iniFile) only the archives the game loads (FindLoadedArchives) are
// places of a texture, and the models of the others are not checked: a path found only in those
// is Unloaded. With options.layers, the models, loose files and archives are those of the layers'
// view (CVirtualDataFolder), a hidden model not checked, each result naming its layer.
//
// Models go in byte order of their relative paths, then archive by archive (archives in byte
// order of their names, models in byte order of their names), each model's paths in file order,
// whatever the number of jobs. A model, archive or sub-folder that cannot be read is logged,
// counted and passed over. RunFailed (logged) when dataDir (a layer) cannot be listed or the INI or
// plugins.txt cannot be read, RunCancelled when progress answered false, RunDone otherwise; the log
// ends with the check's closing lines (LogCheckEnd). progress (may be null) gets (0, n, 0.0) once
// the models are listed and (k, n, 1.0) once model k is done; observer (may be null) gets each
// model's results. failure, when given, receives why a failed check failed, and is empty after any
// other.
RunResult RunTextureCheck(const std::string& dataDir, const CheckOptions& options,
                          IProgressSink* progress, ICheckObserver* observer, CheckSummary& summary,
                          Failure* failure = nullptr);
