#include "TextureCheck.h"

#include "FileIo.h"
#include "GameDescription.h"
#include "Log.h"
#include "MergedScan.h"
#include "OpenArchive.h"
#include "OrderedPool.h"
#include "Paths.h"
#include "RunEnd.h"
#include "ShownName.h"
#include "TextureIndex.h"
#include "TreeWalk.h"
#include "WorkerThread.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string_view>

namespace {

const std::string_view kTexturesFolder = GameRow(kProductGame).lookup.texturesFolder;

// One model to check: a loose file (archive null) or a file of an archive.
struct ModelSource {
    std::string relative; // the loose file's path under the Data folder
    size_t root = 0;      // the folder that holds it: 0 the Data folder, then the layers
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
    // Lists the loose files of every layer above the Data folder; their models hide those of
    // the same name below, false when a layer cannot be listed.
    bool GatherLayers(std::vector<std::pair<std::string, size_t>>& models);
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
    // looseOnly passes the archives over.
    bool Find(std::string_view name, bool looseOnly, std::vector<std::string>& places,
              bool& loose) const;
    void LookUp(CheckedTexture& texture) const;
    // A place as stored: a loose file's path under the Data folder, a file's name in its
    // archive (read into m_spelled, which holds it until the next call).
    std::string_view Spell(const TexturePlace& place) const;
    // Looks the model's paths up, counts them and hands them on.
    void Take(size_t index, ModelResult& result);

    const std::string& m_dataDir;
    const CheckOptions& m_options;
    IProgressSink* m_pProgress;
    ICheckObserver* m_pObserver;
    CheckSummary& m_summary;

    Failure m_failure; // why the check failed
    CTextureIndex m_index;
    std::vector<std::string> m_loose;  // every loose file, in byte order, layer by layer
    std::vector<uint32_t> m_looseRoot; // the folder of each loose file, as ModelSource::root
    std::vector<std::string> m_roots;  // the Data folder, then the layers
    std::vector<std::pair<std::string, std::unique_ptr<CArchive>>> m_archives; // by name
    std::vector<ModelSource> m_sources;
    mutable std::string m_spelled; // the archive name Spell read last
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
    m_roots.push_back(m_dataDir);
    std::vector<std::string> archiveNames;
    std::vector<std::pair<std::string, size_t>> models;
    for (const std::string& relative : files) {
        if (HasNifExtension(relative)) {
            models.emplace_back(relative, 0);
        } else if (relative.find('/') == std::string::npos && IsArchiveName(relative)) {
            archiveNames.push_back(relative);
        }
    }
    m_loose = std::move(files);
    m_looseRoot.assign(m_loose.size(), 0);
    if (!GatherLayers(models)) {
        return false;
    }
    // The names a layer's model hides, in game form.
    std::set<std::string> hidden;
    for (const auto& model : models) {
        if (model.second > 0) {
            hidden.insert(GameName(model.first));
        }
    }
    for (const auto& model : models) {
        if (model.second > 0 || !hidden.contains(GameName(model.first))) {
            m_sources.push_back({model.first, model.second, nullptr, {}, 0});
        }
    }
    for (const std::string& name : archiveNames) {
        Failure failure;
        std::unique_ptr<CArchive> archive = OpenArchive(JoinPath(m_dataDir, name), failure);
        if (archive == nullptr) {
            LogPrintf("Archive could not be read: %s\n", ShownName(failure.Text()).c_str());
            ++m_summary.unreadable;
            continue;
        }
        std::vector<std::pair<std::string, size_t>> archived;
        std::string entry;
        for (size_t i = 0; i < archive->Count(); ++i) {
            archive->NameOf(i, entry);
            if (HasNifExtension(entry) && !hidden.contains(GameName(entry))) {
                archived.emplace_back(entry, i);
            }
        }
        std::sort(archived.begin(), archived.end());
        for (const auto& model : archived) {
            m_sources.push_back({{}, 0, archive.get(), name, model.second});
        }
        m_archives.push_back({name, std::move(archive)});
    }
    return true;
}

bool CTextureCheck::GatherLayers(std::vector<std::pair<std::string, size_t>>& models) {
    // Each model name once, from the highest layer that has it.
    std::map<std::string, size_t> highest;
    for (const std::string& layer : m_options.layers) {
        const size_t root = m_roots.size();
        m_roots.push_back(layer);
        std::vector<std::string> files;
        std::vector<Failure> unlisted;
        if (ListFileTree(layer, nullptr, nullptr, files, m_failure, &unlisted) ==
            TreeListing::Unreadable) {
            LogPrintf("Folder \"%s\" could not be listed!\n", ShownName(m_failure.path).c_str());
            return false;
        }
        for (const Failure& folder : unlisted) {
            LogPrintf("Folder could not be listed: %s\n", ShownName(folder.Text()).c_str());
            ++m_summary.unreadable;
        }
        for (std::string& relative : files) {
            if (HasNifExtension(relative)) {
                highest[GameName(relative)] = models.size();
                models.emplace_back(relative, root);
            }
            m_loose.push_back(std::move(relative));
            m_looseRoot.push_back(static_cast<uint32_t>(root));
        }
    }
    std::vector<std::pair<std::string, size_t>> kept;
    for (size_t i = 0; i < models.size(); ++i) {
        if (models[i].second == 0 || highest[GameName(models[i].first)] == i) {
            kept.push_back(std::move(models[i]));
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    models = std::move(kept);
    return true;
}

std::unique_ptr<ModelResult> CTextureCheck::Check(size_t index, CByteBuffer& buffer,
                                                  CNifRewriter& rewriter) const {
    const ModelSource& source = m_sources[index];
    auto result = std::make_unique<ModelResult>();
    CheckedModel& model = result->model;
    bool read = false;
    if (source.archive == nullptr) {
        model.name = source.relative;
        Failure failure;
        read = ReadWholeFile(JoinPath(m_roots[source.root], source.relative), buffer, failure);
        model.error = failure.Text();
    } else {
        model.archive = source.archiveName;
        model.archivedAs = source.archive->Name(source.file);
        model.name = source.archiveName + ":" + model.archivedAs;
        Failure failure;
        read = source.archive->Read(source.file, buffer, failure);
        model.error = read ? std::string() : ShownName(failure.Text());
    }
    if (!read) {
        return result;
    }
    model.error.clear();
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
        m_index.Add(m_loose[i], {TexturePlace::kLoose, static_cast<uint32_t>(i), m_looseRoot[i]});
    }
}

void CTextureCheck::IndexArchives() {
    for (size_t number = 0; number < m_archives.size(); ++number) {
        const CArchive& archive = *m_archives[number].second;
        std::string name;
        for (size_t i = 0; i < archive.Count(); ++i) {
            archive.NameOf(i, name);
            m_index.Add(name, {static_cast<uint32_t>(number), static_cast<uint32_t>(i)});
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
                         bool& loose) const {
    loose = false;
    const size_t before = places.size();
    m_index.VisitName(name, [&](const TexturePlace& place) {
        if (looseOnly && !place.IsLoose()) {
            return;
        }
        loose = loose || place.IsLoose();
        places.push_back(place.IsLoose() ? m_loose[place.entry] : m_archives[place.archive].first);
    });
    return places.size() > before;
}

std::string_view CTextureCheck::Spell(const TexturePlace& place) const {
    if (place.IsLoose()) {
        return m_loose[place.entry];
    }
    m_archives[place.archive].second->NameOf(place.entry, m_spelled);
    return m_spelled;
}

void CTextureCheck::LookUp(CheckedTexture& texture) const {
    std::string name = GameName(texture.ref.path);
    const bool looseOnly = texture.ref.path.find('/') != std::string::npos;
    bool loose = false;
    if (Find(name, looseOnly, texture.places, loose)) {
        texture.status = loose ? TextureStatus::Loose : TextureStatus::Archive;
        return;
    }
    texture.status = TextureStatus::Missing;
    if (!name.starts_with(kTexturesFolder)) {
        name.insert(0, kTexturesFolder);
        if (Find(name, looseOnly, texture.places, loose)) {
            texture.status = TextureStatus::Prefixed;
        }
    }
    const CTextureIndexView view(m_index,
                                 [this](const TexturePlace& place) { return Spell(place); });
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
        }
    }
    if (m_pObserver != nullptr) {
        m_pObserver->OnModel(static_cast<int32_t>(index), static_cast<int32_t>(m_sources.size()),
                             model, result.textures);
    }
}

RunResult CTextureCheck::Run() {
    if (!Gather()) {
        return RunFailed;
    }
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
