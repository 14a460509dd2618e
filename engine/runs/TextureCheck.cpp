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
#include "RunEntry.h"
#include "ShownName.h"
#include "TextureIndex.h"
#include "TreeWalk.h"
#include "VirtualData.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string_view>

namespace {

const std::string_view kTexturesFolder = GameRow(kProductGame).lookup.texturesFolder;

// Names indexed by one thread at a time: few enough that the threads share the work evenly,
// many enough that taking one costs nothing.
constexpr size_t kIndexedAtOnce = 2048;
// How far the workers read ahead of the ordering thread: enough that they seldom wait for it,
// few enough that the results held stay small.
constexpr size_t kResultsAhead = 1024;

// One model to check: a loose file or a file of an archive.
struct ModelSource {
    uint32_t archive = TexturePlace::kLoose; // the archive's number, kLoose for a loose file
    uint32_t entry = 0; // the loose file's place among the loose files, or its index in the archive
    uint32_t layer = 0; // the layer that holds it, or the archive
};

class CSpentResults;

struct ModelResult {
    CheckedModel model;
    std::vector<CheckedTexture> textures;
    bool lookedUp = false;          // its paths were looked up where it was made
    CSpentResults* spent = nullptr; // where it goes back to once handed on, if anywhere
};

// Results the ordering thread has handed on, given back to the worker that made them, which
// frees them on its own thread: the memory goes back to the heap it came from, without taking
// the lock of another thread's heap, and the ordering thread does not free them.
class CSpentResults {
public:
    void Put(std::unique_ptr<ModelResult> result) {
        const std::lock_guard lock(m_mutex);
        m_results.push_back(std::move(result));
    }
    // On the worker: frees the results given back since.
    void Free() {
        {
            const std::lock_guard lock(m_mutex);
            m_results.swap(m_freeing);
        }
        m_freeing.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ModelResult>> m_results;
    std::vector<std::unique_ptr<ModelResult>> m_freeing; // the worker's alone
};

// A run of names to index: loose files (archive kLoose) or files of an archive.
struct IndexShare {
    uint32_t archive;
    size_t begin;
    size_t end;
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
    // Lists the models, the loose files and the archives; the index is built afterwards, by
    // every thread before it reads its first model.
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
    const std::string& LayerFolder(uint32_t layer) const {
        return m_options.layers.empty() ? m_dataDir : m_options.layers[layer].folder;
    }
    // A place's spelling as results give it: after its layer's name in a layered check.
    std::string Spell(uint32_t layer, std::string_view text) const {
        return m_options.layers.empty() ? std::string(text)
                                        : m_options.layers[layer].name + ":" + std::string(text);
    }
    // Cuts the names into the shares of the index and makes room for them.
    void PlanIndex();
    // Indexes the shares no thread has taken yet; the workers call it before each model, the
    // ordering thread before its first result. The thread that finishes the last share marks
    // the index complete.
    void HelpIndex();
    // On the ordering thread: helps, then waits until the index is complete.
    void CompleteIndex();
    void IndexShareOf(const IndexShare& share);
    // Reads and scans model index on the calling thread, logging nothing, so that workers may
    // call it side by side; looks its paths up too once the index is complete.
    std::unique_ptr<ModelResult> Check(size_t index, CByteBuffer& buffer, CNifRewriter& rewriter,
                                       std::string& stored) const;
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
    // stored is the caller's room for names read from archives.
    void LookUp(CheckedTexture& texture, std::string& stored) const;
    // A place as stored: a loose file's path under its layer, a file's name in its archive
    // (read into stored, which holds it until the next call).
    std::string_view StoredName(const TexturePlace& place, std::string& stored) const;
    // Looks the model's paths up unless its worker did, counts them and hands them on.
    void Take(size_t index, ModelResult& result, std::string& stored);

    const std::string& m_dataDir;
    const CheckOptions& m_options;
    IProgressSink* m_pProgress;
    ICheckObserver* m_pObserver;
    CheckSummary& m_summary;

    Failure m_failure; // why the check failed
    CPathList m_loose; // every loose file, in byte order
    CTextureIndex m_index{&m_loose};
    std::vector<IndexShare> m_shares;
    std::atomic<size_t> m_nextShare{0};
    std::atomic<size_t> m_sharesDone{0};
    std::mutex m_indexFailed;
    std::exception_ptr m_indexFailure; // memory ran out while a share was indexed
    // Set once every name is in the index: from then on the workers look paths up.
    std::atomic<bool> m_indexed{false};
    std::vector<uint32_t> m_looseLayer; // the layer of each loose file; empty without layers
    std::vector<std::pair<std::string, std::unique_ptr<CArchive>>> m_archives; // by name
    std::vector<uint32_t> m_archiveLayer; // the layer of each archive
    std::vector<bool> m_archiveLoaded;    // the game loads it
    std::vector<ModelSource> m_sources;
    std::vector<std::unique_ptr<CSpentResults>> m_spent; // one for each worker
    std::atomic<size_t> m_nextSpent{0};
};

bool CTextureCheck::Gather() {
    std::vector<Failure> unlisted;
    if (ListFileTree(m_dataDir, nullptr, nullptr, m_loose, m_failure, &unlisted,
                     std::max(m_options.jobs, 1)) == TreeListing::Unreadable) {
        LogPrintf("Folder \"%s\" could not be listed!\n", ShownName(m_failure.path).c_str());
        return false;
    }
    // A sub-folder that cannot be listed is passed over as a model that cannot be read is.
    for (const Failure& folder : unlisted) {
        LogPrintf("Folder could not be listed: %s\n", ShownName(folder.Text()).c_str());
        ++m_summary.unreadable;
    }
    std::vector<std::pair<std::string, uint32_t>> archiveNames;
    for (size_t i = 0; i < m_loose.Size(); ++i) {
        const std::string_view relative = m_loose[i];
        if (HasNifExtension(relative)) {
            m_sources.push_back({TexturePlace::kLoose, static_cast<uint32_t>(i), 0});
        } else if (relative.find('/') == std::string::npos && IsArchiveName(relative)) {
            archiveNames.emplace_back(relative, 0);
        }
    }
    OpenArchives(archiveNames);
    return true;
}

bool CTextureCheck::GatherLayers() {
    CVirtualDataFolder view;
    if (!view.Build(m_options.layers, std::max(m_options.jobs, 1), m_failure)) {
        LogPrintf("Folder \"%s\" could not be listed!\n", ShownName(m_failure.path).c_str());
        return false;
    }
    size_t bytes = 0;
    for (const CVirtualDataFolder::File file : view.Files()) {
        bytes += view.Path(file).size();
    }
    m_loose.Reserve(view.Files().size(), bytes);
    m_looseLayer.reserve(view.Files().size());
    // The models of the view are its *.nif files, in the same order.
    for (const CVirtualDataFolder::File file : view.Files()) {
        const std::string& path = view.Path(file);
        if (HasNifExtension(path) &&
            (m_options.onlyLayer.empty() || view.LayerOf(file).name == m_options.onlyLayer)) {
            m_sources.push_back(
                {TexturePlace::kLoose, static_cast<uint32_t>(m_loose.Size()), file.layer});
        }
        m_loose.Append(path);
        m_looseLayer.push_back(file.layer);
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
            m_sources.push_back({static_cast<uint32_t>(number), static_cast<uint32_t>(model.second),
                                 m_archiveLayer[number]});
        }
    }
}

std::unique_ptr<ModelResult> CTextureCheck::Check(size_t index, CByteBuffer& buffer,
                                                  CNifRewriter& rewriter,
                                                  std::string& stored) const {
    const ModelSource& source = m_sources[index];
    auto result = std::make_unique<ModelResult>();
    CheckedModel& model = result->model;
    if (!m_options.layers.empty()) {
        model.mod = m_options.layers[source.layer].name;
    }
    bool read = false;
    if (source.archive == TexturePlace::kLoose) {
        model.name = m_loose[source.entry];
        model.path = JoinPath(LayerFolder(source.layer), model.name);
        Failure failure;
        read = ReadWholeFile(model.path, buffer, failure);
        model.error = failure.Text();
    } else {
        const auto& [archiveName, archive] = m_archives[source.archive];
        model.archive = archiveName;
        model.archivedAs = archive->Name(source.entry);
        model.name = archiveName + ":" + model.archivedAs;
        model.path = JoinPath(LayerFolder(source.layer), archiveName);
        Failure failure;
        read = archive->Read(source.entry, buffer, failure);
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
    if (m_indexed.load(std::memory_order_acquire)) {
        for (CheckedTexture& texture : result->textures) {
            LookUp(texture, stored);
        }
        result->lookedUp = true;
    }
    return result;
}

void CTextureCheck::IndexShareOf(const IndexShare& share) {
    if (share.archive == TexturePlace::kLoose) {
        for (size_t i = share.begin; i < share.end; ++i) {
            const uint32_t layer = m_looseLayer.empty() ? 0 : m_looseLayer[i];
            m_index.AddLoose(static_cast<uint32_t>(i), layer);
        }
        return;
    }
    const CArchive& archive = *m_archives[share.archive].second;
    std::string name;
    for (size_t i = share.begin; i < share.end; ++i) {
        archive.NameOf(i, name);
        m_index.Add(name, {share.archive, static_cast<uint32_t>(i), m_archiveLayer[share.archive],
                           m_archiveLoaded[share.archive]});
    }
}

void CTextureCheck::PlanIndex() {
    // The index puts each name's places in their order whichever thread adds them.
    const auto share = [&](uint32_t archive, size_t count) {
        for (size_t begin = 0; begin < count; begin += kIndexedAtOnce) {
            m_shares.push_back({archive, begin, std::min(count, begin + kIndexedAtOnce)});
        }
    };
    share(TexturePlace::kLoose, m_loose.Size());
    size_t names = m_loose.Size();
    for (size_t number = 0; number < m_archives.size(); ++number) {
        share(static_cast<uint32_t>(number), m_archives[number].second->Count());
        names += m_archives[number].second->Count();
    }
    // The index keeps the bytes of the archived names only, taken to be as long as the loose
    // ones on average.
    const size_t bytes =
        m_loose.Empty() ? 0 : m_loose.Bytes() / m_loose.Size() * (names - m_loose.Size());
    m_index.Reserve(names, bytes);
    if (m_shares.empty()) {
        m_indexed.store(true, std::memory_order_release);
    }
}

void CTextureCheck::HelpIndex() {
    if (m_indexed.load(std::memory_order_acquire)) {
        return;
    }
    for (size_t at = m_nextShare++; at < m_shares.size(); at = m_nextShare++) {
        try {
            IndexShareOf(m_shares[at]);
        } catch (...) {
            const std::lock_guard lock(m_indexFailed);
            m_indexFailure = m_indexFailure ? m_indexFailure : std::current_exception();
        }
        // A share that failed counts as done too, so that no thread waits for it; the
        // ordering thread then ends the run with the failure.
        if (m_sharesDone.fetch_add(1, std::memory_order_acq_rel) + 1 == m_shares.size()) {
            m_indexed.store(true, std::memory_order_release);
            m_indexed.notify_all();
        }
    }
}

void CTextureCheck::CompleteIndex() {
    HelpIndex();
    m_indexed.wait(false, std::memory_order_acquire);
    const std::lock_guard lock(m_indexFailed);
    if (m_indexFailure) {
        std::rethrow_exception(m_indexFailure);
    }
}

void CTextureCheck::StartWorkers(COrderedPool<ModelResult>& pool, int jobs) {
    // Each worker's results come back to it; the bins outlive the pool, as the ordering thread
    // may hand a result back after its worker has ended.
    for (int i = 0; i < jobs; ++i) {
        m_spent.push_back(std::make_unique<CSpentResults>());
    }
    pool.Start(jobs, [this]() -> COrderedPool<ModelResult>::MakeItem {
        auto buffer = std::make_shared<CByteBuffer>(4096);
        auto rewriter = std::make_shared<CNifRewriter>(nullptr);
        auto stored = std::make_shared<std::string>();
        CSpentResults* spent = m_spent[m_nextSpent++].get();
        return [this, buffer, rewriter, stored, spent](size_t index) {
            spent->Free();
            HelpIndex();
            std::unique_ptr<ModelResult> result = Check(index, *buffer, *rewriter, *stored);
            result->spent = spent;
            return result;
        };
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

std::string_view CTextureCheck::StoredName(const TexturePlace& place, std::string& stored) const {
    if (place.IsLoose()) {
        return m_loose[place.entry];
    }
    m_archives[place.archive].second->NameOf(place.entry, stored);
    return stored;
}

void CTextureCheck::LookUp(CheckedTexture& texture, std::string& stored) const {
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
    const CTextureIndexView view(
        m_index, [this, &stored](const TexturePlace& place) { return StoredName(place, stored); });
    texture.fix = ProposeFix(texture.ref.path, view);
}

void CTextureCheck::Take(size_t index, ModelResult& result, std::string& stored) {
    const CheckedModel& model = result.model;
    if (!model.error.empty()) {
        LogPrintf("Model could not be read: %s\n", ShownName(model.error).c_str());
        ++m_summary.unreadable;
    } else {
        ++m_summary.models;
    }
    m_summary.endedEarly += model.endedEarly ? 1 : 0;
    for (CheckedTexture& texture : result.textures) {
        if (!result.lookedUp) {
            LookUp(texture, stored);
        }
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
    // Every thread fills the index before it reads a model, and the workers look the paths up
    // themselves once it is complete; this thread looks up those of the results made before.
    PlanIndex();
    COrderedPool<ModelResult> pool(count, kResultsAhead);
    const size_t jobs = std::min(count, static_cast<size_t>(std::max(m_options.jobs, 1)));
    if (jobs > 1) {
        StartWorkers(pool, static_cast<int>(jobs));
    }
    CompleteIndex();
    CByteBuffer buffer(4096);
    CNifRewriter rewriter(nullptr);
    std::string stored;
    for (size_t index = 0; index < count; ++index) {
        std::unique_ptr<ModelResult> done = pool.Take(index);
        // No worker did it, or one that ran out of memory left it to this thread.
        if (done == nullptr) {
            done = Check(index, buffer, rewriter, stored);
        }
        Take(index, *done, stored);
        pool.Done(index);
        if (CSpentResults* spent = done->spent; spent != nullptr) {
            spent->Put(std::move(done));
        }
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
    const RunResult result = CatchingMemory(dataDir, why, [&] {
        CTextureCheck check(dataDir, options, progress, observer, summary);
        const RunResult checked = check.Run();
        why = check.GetFailure();
        return checked;
    });
    GiveFailure(result, why, failure);
    LogCheckEnd(result, summary);
    return result;
}
