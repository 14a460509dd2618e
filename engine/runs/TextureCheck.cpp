#include "TextureCheck.h"

#include "FileIo.h"
#include "GameDescription.h"
#include "LoadedArchives.h"
#include "Log.h"
#include "MergedScan.h"
#include "OpenArchive.h"
#include "OrderedPool.h"
#include "Paths.h"
#include "RunEnd.h"
#include "ShownName.h"
#include "TextureIndex.h"
#include "TreeWalk.h"
#include "VirtualData.h"
#include "WorkerThread.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string_view>

namespace {

const std::string_view kTexturesFolder = GameRow(kProductGame).lookup.texturesFolder;

// One model to check: a loose file (archive null) or a file of an archive.
struct ModelSource {
    std::string relative; // the loose file's path under the Data folder (its layer)
    uint32_t layer = 0;   // the layer that holds it, or the archive
    const CArchive* archive = nullptr;
    std::string archiveName; // the archive's file name
    size_t file = 0;         // its index in the archive
};

struct ModelResult {
    CheckedModel model;
    std::vector<CheckedTexture> textures;
};

class CTextureCheck {
public:
    CTextureCheck(const std::string& dataDir, const CheckOptions& options, IProgressSink* progress,
                  ICheckObserver* observer, CheckSummary& summary)
        : m_dataDir(dataDir), m_options(options), m_pProgress(progress), m_pObserver(observer),
          m_summary(summary) {}

    RunResult Run();
    const Failure& GetFailure() const { return m_failure; }

private:
    // Lists the models, the loose files and the archives; the index is built afterwards,
    // while the workers read the models.
    bool Gather();
    bool GatherLayers();
    // Opens the archives named (relative to their layers' folders) and lists their models.
    void OpenArchives(const std::vector<std::pair<std::string, uint32_t>>& names);
    // Marks the archives the game does not load, from the INI and plugins.txt; false (with
    // m_failure) when one of them cannot be read.
    bool WeighLoading();
    // Appends the models of the archives the game loads to the sources.
    void ListArchivedModels();
    bool ReadSetting(const std::string& path, std::optional<std::string>& text);
    // The layer's folder; the Data folder without layers.
    std::string LayerFolder(uint32_t layer) const {
        return m_options.layers.empty() ? m_dataDir : m_options.layers[layer].folder;
    }
    // A place's spelling as results give it: after its layer's name in a layered check.
    std::string Spell(uint32_t layer, const std::string& text) const {
        return m_options.layers.empty() ? text : m_options.layers[layer].name + ":" + text;
    }
    void BuildIndex();
    void IndexLoose();
    void IndexArchives();
    // Reads and scans model index on the calling thread, logging nothing, so that workers may
    // call it side by side.
    std::unique_ptr<ModelResult> Check(size_t index, CByteBuffer& buffer,
                                       CNifRewriter& rewriter) const;
    void StartWorkers(COrderedPool<ModelResult>& pool, int jobs);
    bool Report(int32_t current, float fraction) {
        return m_pProgress == nullptr ||
               m_pProgress->OnProgress(current, static_cast<int32_t>(m_sources.size()), fraction);
    }
    // Appends the places of a name in game form to places: loose files as paths relative to
    // the Data folder, then archives by file name; false when there is none.
    // Places in archives the game does not load go to unloaded instead.
    // looseOnly passes the archives over.
    bool Find(std::string_view name, bool looseOnly, std::vector<std::string>& places, bool& loose,
              std::vector<std::string>& unloaded) const;
    void LookUp(CheckedTexture& texture) const;
    // A place as stored: a loose file's path under its layer, a file's name in its archive
    // (read into m_stored, which holds it until the next call).
    std::string_view StoredName(const TexturePlace& place) const;
    // Looks the model's paths up, counts them and hands them on.
    void Take(size_t index, ModelResult& result);

    const std::string& m_dataDir;
    const CheckOptions& m_options;
    IProgressSink* m_pProgress;
    ICheckObserver* m_pObserver;
    CheckSummary& m_summary;

    Failure m_failure; // why the check failed
    CTextureIndex m_index;
    std::vector<std::string> m_loose;   // every loose file, in byte order
    std::vector<uint32_t> m_looseLayer; // the layer of each loose file; empty without layers
    std::vector<std::pair<std::string, std::unique_ptr<CArchive>>> m_archives; // by name
    std::vector<uint32_t> m_archiveLayer; // the layer of each archive
    mutable std::string m_stored;         // the archived name StoredName read last
    std::vector<bool> m_archiveLoaded;    // the game loads it
    std::vector<ModelSource> m_sources;
};

bool CTextureCheck::Gather() {
    std::vector<std::string> files;
    std::vector<Failure> unlisted;
    if (ListFileTree(m_dataDir, nullptr, nullptr, files, m_failure, &unlisted) ==
        TreeListing::Unreadable) {
        LogPrintf("Folder \"%s\" could not be listed!\n", ShownName(m_failure.path).c_str());
        return false;
    }
    // A sub-folder that cannot be listed is passed over as a model that cannot be read is.
    for (const Failure& folder : unlisted) {
        LogPrintf("Folder could not be listed: %s\n", ShownName(folder.Text()).c_str());
        ++m_summary.unreadable;
    }
    std::vector<std::pair<std::string, uint32_t>> archiveNames;
    for (const std::string& relative : files) {
        if (HasNifExtension(relative)) {
            m_sources.push_back({relative, 0, nullptr, {}, 0});
        } else if (relative.find('/') == std::string::npos && IsArchiveName(relative)) {
            archiveNames.emplace_back(relative, 0);
        }
    }
    m_loose = std::move(files);
    OpenArchives(archiveNames);
    return true;
}

bool CTextureCheck::GatherLayers() {
    CVirtualDataFolder view;
    if (!view.Build(m_options.layers, std::max(m_options.jobs, 1), m_failure)) {
        LogPrintf("Folder \"%s\" could not be listed!\n", ShownName(m_failure.path).c_str());
        return false;
    }
    m_loose.reserve(view.Files().size());
    m_looseLayer.reserve(view.Files().size());
    for (const CVirtualDataFolder::File file : view.Files()) {
        m_loose.push_back(view.Path(file));
        m_looseLayer.push_back(file.layer);
    }
    for (const CVirtualDataFolder::File file : view.Models()) {
        if (m_options.onlyLayer.empty() || view.LayerOf(file).name == m_options.onlyLayer) {
            m_sources.push_back({view.Path(file), file.layer, nullptr, {}, 0});
        }
    }
    std::vector<std::pair<std::string, uint32_t>> archiveNames;
    for (const CVirtualDataFolder::File file : view.Archives()) {
        archiveNames.emplace_back(view.Path(file), file.layer);
    }
    OpenArchives(archiveNames);
    return true;
}

void CTextureCheck::OpenArchives(const std::vector<std::pair<std::string, uint32_t>>& names) {
    for (const auto& [name, layer] : names) {
        Failure failure;
        std::unique_ptr<CArchive> archive =
            OpenArchive(JoinPath(LayerFolder(layer), name), failure);
        if (archive == nullptr) {
            LogPrintf("Archive could not be read: %s\n", ShownName(failure.Text()).c_str());
            ++m_summary.unreadable;
            continue;
        }
        m_archives.push_back({name, std::move(archive)});
        m_archiveLayer.push_back(layer);
    }
}

bool CTextureCheck::ReadSetting(const std::string& path, std::optional<std::string>& text) {
    if (path.empty()) {
        return true;
    }
    CByteBuffer buffer(4096);
    if (!ReadWholeFile(path, buffer, m_failure)) {
        LogFileFailure(m_failure);
        return false;
    }
    text.emplace(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
    return true;
}

bool CTextureCheck::WeighLoading() {
    m_archiveLoaded.assign(m_archives.size(), true);
    std::optional<std::string> ini;
    std::optional<std::string> plugins;
    if (!ReadSetting(m_options.iniFile, ini) || !ReadSetting(m_options.pluginsFile, plugins)) {
        return false;
    }
    m_summary.noIni = m_options.settingsSought && !ini.has_value();
    std::vector<std::string> names;
    for (const auto& entry : m_archives) {
        names.push_back(entry.first);
    }
    const LoadedArchives loaded = FindLoadedArchives(GameRow(kProductGame), ini, plugins, names);
    m_summary.archivesFromIni = loaded.fromIni;
    if (loaded.fromIni) {
        const std::set<std::string> kept(loaded.archives.begin(), loaded.archives.end());
        for (size_t i = 0; i < names.size(); ++i) {
            m_archiveLoaded[i] = kept.contains(names[i]);
        }
    }
    return true;
}

void CTextureCheck::ListArchivedModels() {
    // In a layered check a loose model of a layer above an archive hides the archive's model of
    // the same path, as a mod's loose file replaces what a lower archive holds.
    std::map<std::string, uint32_t> looseModels;
    for (size_t i = 0; i < m_looseLayer.size(); ++i) {
        if (HasNifExtension(m_loose[i])) {
            uint32_t& layer = looseModels[GameName(m_loose[i])];
            layer = std::max(layer, m_looseLayer[i]);
        }
    }
    const auto hidden = [&](const std::string& name, uint32_t archiveLayer) {
        const auto found = looseModels.find(GameName(name));
        return found != looseModels.end() && found->second > archiveLayer;
    };
    for (size_t number = 0; number < m_archives.size(); ++number) {
        // The game reads no model out of an archive it does not load.
        if (!m_archiveLoaded[number] ||
            (!m_options.onlyLayer.empty() &&
             m_options.layers[m_archiveLayer[number]].name != m_options.onlyLayer)) {
            continue;
        }
        const CArchive& archive = *m_archives[number].second;
        std::vector<std::pair<std::string, size_t>> models;
        std::string entry;
        for (size_t i = 0; i < archive.Count(); ++i) {
            archive.NameOf(i, entry);
            if (HasNifExtension(entry) && !hidden(entry, m_archiveLayer[number])) {
                models.emplace_back(entry, i);
            }
        }
        std::sort(models.begin(), models.end());
        for (const auto& model : models) {
            m_sources.push_back(
                {{}, m_archiveLayer[number], &archive, m_archives[number].first, model.second});
        }
    }
}

std::unique_ptr<ModelResult> CTextureCheck::Check(size_t index, CByteBuffer& buffer,
                                                  CNifRewriter& rewriter) const {
    const ModelSource& source = m_sources[index];
    auto result = std::make_unique<ModelResult>();
    CheckedModel& model = result->model;
    if (!m_options.layers.empty()) {
        model.mod = m_options.layers[source.layer].name;
    }
    bool read = false;
    if (source.archive == nullptr) {
        model.name = source.relative;
        model.path = JoinPath(LayerFolder(source.layer), source.relative);
        Failure failure;
        read = ReadWholeFile(model.path, buffer, failure);
        model.error = failure.Text();
    } else {
        model.archive = source.archiveName;
        model.archivedAs = source.archive->Name(source.file);
        model.name = source.archiveName + ":" + model.archivedAs;
        model.path = JoinPath(LayerFolder(source.layer), source.archiveName);
        Failure failure;
        read = source.archive->Read(source.file, buffer, failure);
        model.error = read ? std::string() : ShownName(failure.Text());
    }
    if (!read) {
        return result;
    }
    model.error.clear();
    model.size = buffer.GetLength();
    std::vector<TextureRef> refs;
    uint32_t stop = 0;
    const TextureScanEnd end = rewriter.ScanTextures(buffer, refs, stop);
    model.endedEarly = end == TextureScanEnd::InvalidField || end == TextureScanEnd::PastEnd;
    std::vector<ScannedTexture> scanned = MergeWideScan(std::move(refs), buffer);
    result->textures.resize(scanned.size());
    for (size_t i = 0; i < scanned.size(); ++i) {
        result->textures[i].index = scanned[i].index;
        result->textures[i].ref = std::move(scanned[i].ref);
        result->textures[i].wide = scanned[i].wide;
    }
    return result;
}

void CTextureCheck::IndexLoose() {
    for (size_t i = 0; i < m_loose.size(); ++i) {
        const uint32_t layer = m_looseLayer.empty() ? 0 : m_looseLayer[i];
        m_index.Add(m_loose[i], {TexturePlace::kLoose, static_cast<uint32_t>(i), layer, true});
    }
}

void CTextureCheck::IndexArchives() {
    for (size_t number = 0; number < m_archives.size(); ++number) {
        const CArchive& archive = *m_archives[number].second;
        std::string name;
        for (size_t i = 0; i < archive.Count(); ++i) {
            archive.NameOf(i, name);
            m_index.Add(name, {static_cast<uint32_t>(number), static_cast<uint32_t>(i),
                               m_archiveLayer[number], m_archiveLoaded[number]});
        }
    }
}

void CTextureCheck::BuildIndex() {
    // The loose files on a thread of their own where one can be had, the archives here, into
    // one index: it is complete once that thread is joined, before the first model is looked
    // up.
    size_t names = m_loose.size();
    for (const auto& entry : m_archives) {
        names += entry.second->Count();
    }
    m_index.Reserve(names);
    std::exception_ptr failure;
    CWorkerThread loose;
    const auto index = [&] {
        try {
            IndexLoose();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    if (!loose.Start(index)) {
        index();
    }
    try {
        IndexArchives();
    } catch (...) {
        loose.Join();
        throw;
    }
    loose.Join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void CTextureCheck::StartWorkers(COrderedPool<ModelResult>& pool, int jobs) {
    pool.Start(jobs, [this]() -> COrderedPool<ModelResult>::MakeItem {
        auto buffer = std::make_shared<CByteBuffer>(4096);
        auto rewriter = std::make_shared<CNifRewriter>(nullptr);
        return [this, buffer, rewriter](size_t index) { return Check(index, *buffer, *rewriter); };
    });
}

bool CTextureCheck::Find(std::string_view name, bool looseOnly, std::vector<std::string>& places,
                         bool& loose, std::vector<std::string>& unloaded) const {
    loose = false;
    const size_t before = places.size();
    m_index.VisitName(name, [&](const TexturePlace& place) {
        if (looseOnly && !place.IsLoose()) {
            return;
        }
        loose = loose || place.IsLoose();
        if (place.IsLoose()) {
            places.push_back(Spell(place.layer, m_loose[place.entry]));
        } else {
            (place.loaded ? places : unloaded)
                .push_back(Spell(place.layer, m_archives[place.archive].first));
        }
    });
    return places.size() > before;
}

std::string_view CTextureCheck::StoredName(const TexturePlace& place) const {
    if (place.IsLoose()) {
        return m_loose[place.entry];
    }
    m_archives[place.archive].second->NameOf(place.entry, m_stored);
    return m_stored;
}

void CTextureCheck::LookUp(CheckedTexture& texture) const {
    std::string name = GameName(texture.ref.path);
    // The game finds a path with '/' among loose files only.
    const bool looseOnly = texture.ref.path.find('/') != std::string::npos;
    bool loose = false;
    std::vector<std::string> unloaded;
    if (Find(name, looseOnly, texture.places, loose, unloaded)) {
        texture.status = loose ? TextureStatus::Loose : TextureStatus::Archive;
        return;
    }
    texture.status = TextureStatus::Missing;
    if (!name.starts_with(kTexturesFolder)) {
        name.insert(0, kTexturesFolder);
        if (Find(name, looseOnly, texture.places, loose, unloaded)) {
            texture.status = TextureStatus::Prefixed;
        }
    }
    if (texture.status == TextureStatus::Missing && !unloaded.empty()) {
        texture.status = TextureStatus::Unloaded;
        texture.places = std::move(unloaded);
    }
    const CTextureIndexView view(m_index,
                                 [this](const TexturePlace& place) { return StoredName(place); });
    texture.fix = ProposeFix(texture.ref.path, view);
}

void CTextureCheck::Take(size_t index, ModelResult& result) {
    const CheckedModel& model = result.model;
    if (!model.error.empty()) {
        LogPrintf("Model could not be read: %s\n", ShownName(model.error).c_str());
        ++m_summary.unreadable;
    } else {
        ++m_summary.models;
    }
    m_summary.endedEarly += model.endedEarly ? 1 : 0;
    for (CheckedTexture& texture : result.textures) {
        LookUp(texture);
        ++m_summary.paths;
        switch (texture.status) {
        case TextureStatus::Missing:
            ++m_summary.missing;
            break;
        case TextureStatus::Loose:
            ++m_summary.loose;
            break;
        case TextureStatus::Archive:
            ++m_summary.archive;
            break;
        case TextureStatus::Prefixed:
            ++m_summary.prefixed;
            break;
        case TextureStatus::Unloaded:
            ++m_summary.unloaded;
            break;
        }
    }
    if (m_pObserver != nullptr) {
        m_pObserver->OnModel(static_cast<int32_t>(index), static_cast<int32_t>(m_sources.size()),
                             model, result.textures);
    }
}

RunResult CTextureCheck::Run() {
    if (!(m_options.layers.empty() ? Gather() : GatherLayers()) || !WeighLoading()) {
        return RunFailed;
    }
    ListArchivedModels();
    const size_t count = m_sources.size();
    if (!Report(0, 0.0f)) {
        return RunCancelled;
    }
    // The workers read ahead while the index is built; their results are small, so they go
    // as far ahead as they like.
    COrderedPool<ModelResult> pool(count, SIZE_MAX);
    const size_t jobs = std::min(count, static_cast<size_t>(std::max(m_options.jobs, 1)));
    if (jobs > 1) {
        StartWorkers(pool, static_cast<int>(jobs));
    }
    BuildIndex();
    CByteBuffer buffer(4096);
    CNifRewriter rewriter(nullptr);
    for (size_t index = 0; index < count; ++index) {
        std::unique_ptr<ModelResult> done = pool.Take(index);
        // No worker did it, or one that ran out of memory left it to this thread.
        if (done == nullptr) {
            done = Check(index, buffer, rewriter);
        }
        Take(index, *done);
        pool.Done(index);
        if (!Report(static_cast<int32_t>(index), 1.0f)) {
            return RunCancelled;
        }
    }
    return RunDone;
}

} // namespace

const char* TextureStatusName(TextureStatus status) {
    switch (status) {
    case TextureStatus::Missing:
        return "missing";
    case TextureStatus::Loose:
        return "loose";
    case TextureStatus::Archive:
        return "archive";
    case TextureStatus::Prefixed:
        return "prefixed";
    case TextureStatus::Unloaded:
        return "unloaded";
    }
    return "missing";
}

RunResult RunTextureCheck(const std::string& dataDir, const CheckOptions& options,
                          IProgressSink* progress, ICheckObserver* observer, CheckSummary& summary,
                          Failure* failure) {
    summary = CheckSummary{};
    Failure why;
    RunResult result = RunFailed;
    try {
        CTextureCheck check(dataDir, options, progress, observer, summary);
        result = check.Run();
        why = check.GetFailure();
    } catch (const std::bad_alloc&) {
        why = Failure::OutOfMemory(dataDir);
        LogFileFailure(why);
    }
    if (failure != nullptr) {
        *failure = result == RunFailed ? why : Failure{};
    }
    LogCheckEnd(result, summary);
    return result;
}
