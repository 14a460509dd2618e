#include "TextureCheck.h"

#include "FileIo.h"
#include "GameDescription.h"
#include "Log.h"
#include "OpenArchive.h"
#include "OrderedPool.h"
#include "Paths.h"
#include "RunEnd.h"
#include "ShownName.h"
#include "TreeWalk.h"
#include "WorkerThread.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

namespace {

const std::string_view kTexturesFolder = GameRow(kProductGame).lookup.texturesFolder;

// Names as the game compares them, each with the places (numbers) that hold it, in the order
// they were added. Built for hundreds of thousands of names: the names lie in blocks of their
// own and the places of a name form a chain, so that a name costs no allocation of its own.
class CNameTable {
public:
    void Reserve(size_t names) { m_names.reserve(names); }
    void Add(std::string_view name, uint32_t place) {
        const std::string_view game = Store(name);
        const auto link = static_cast<uint32_t>(m_links.size());
        const auto found = m_names.find(game);
        if (found == m_names.end()) {
            m_links.push_back({place, kNoLink});
            m_names.emplace(game, Chain{link, link});
            return;
        }
        // Known already: the stored copy is given back.
        m_used -= game.size();
        // An archive that lists a name twice holds it in one place.
        if (m_links[found->second.last].place == place) {
            return;
        }
        m_links.push_back({place, kNoLink});
        m_links[found->second.last].next = link;
        found->second.last = link;
    }
    // Calls visit with each place of a name in game form; false when there is none.
    template <typename Visit> bool Find(std::string_view name, const Visit& visit) const {
        const auto found = m_names.find(name);
        if (found == m_names.end()) {
            return false;
        }
        for (uint32_t link = found->second.first; link != kNoLink; link = m_links[link].next) {
            visit(m_links[link].place);
        }
        return true;
    }

private:
    static constexpr uint32_t kNoLink = UINT32_MAX;
    static constexpr size_t kBlockSize = 1 << 20;
    struct Link {
        uint32_t place;
        uint32_t next;
    };
    struct Chain {
        uint32_t first; // the first link
        uint32_t last;  // the last link
    };

    // Holds the name in game form in a block that never moves.
    std::string_view Store(std::string_view name) {
        if (m_blocks.empty() || kBlockSize - m_used < name.size()) {
            m_blocks.push_back(std::make_unique<char[]>(std::max(kBlockSize, name.size())));
            m_used = 0;
        }
        char* at = m_blocks.back().get() + m_used;
        std::transform(name.begin(), name.end(), at, GameNameChar);
        m_used += name.size();
        return {at, name.size()};
    }

    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0; // bytes used in the last block
    std::unordered_map<std::string_view, Chain> m_names;
    std::vector<Link> m_links;
};

// Every name that exists and the places that hold it: loose files (in byte order of their
// paths), then the archives (in byte order of their names). The two tables are built side by
// side, on two threads.
class CTextureIndex {
public:
    void SetLoose(std::vector<std::string> relative) {
        m_loosePaths = std::move(relative);
        m_loose.Reserve(m_loosePaths.size());
        for (size_t i = 0; i < m_loosePaths.size(); ++i) {
            m_loose.Add(m_loosePaths[i], static_cast<uint32_t>(i));
        }
    }
    void
    SetArchives(const std::vector<std::pair<std::string, std::unique_ptr<CArchive>>>& archives) {
        size_t names = 0;
        for (const auto& entry : archives) {
            names += entry.second->Count();
        }
        m_archived.Reserve(names);
        std::string file;
        for (const auto& [name, archive] : archives) {
            const auto place = static_cast<uint32_t>(m_archiveNames.size());
            m_archiveNames.push_back(name);
            for (size_t i = 0; i < archive->Count(); ++i) {
                archive->NameOf(i, file);
                m_archived.Add(file, place);
            }
        }
    }
    // Appends the places of a name in game form to places; false when there is none.
    bool Find(std::string_view name, std::vector<std::string>& places, bool& loose) const {
        loose = m_loose.Find(name, [&](uint32_t place) { places.push_back(m_loosePaths[place]); });
        const bool archived =
            m_archived.Find(name, [&](uint32_t place) { places.push_back(m_archiveNames[place]); });
        return loose || archived;
    }

private:
    CNameTable m_loose;
    CNameTable m_archived;
    std::vector<std::string> m_loosePaths;   // relative to the Data folder
    std::vector<std::string> m_archiveNames; // file names
};

// One model to check: a loose file (archive null) or a file of an archive.
struct ModelSource {
    std::string relative; // the loose file's path under the Data folder
    const CArchive* archive = nullptr;
    std::string archiveName; // the archive's file name
    size_t file = 0;         // its index in the archive
};

struct ModelResult {
    CheckedModel model;
    std::vector<CheckedTexture> textures;
};

void LookUp(const CTextureIndex& index, CheckedTexture& texture) {
    std::string name = GameName(texture.ref.path);
    bool loose = false;
    if (index.Find(name, texture.places, loose)) {
        texture.status = loose ? TextureStatus::Loose : TextureStatus::Archive;
        return;
    }
    texture.status = TextureStatus::Missing;
    if (!name.starts_with(kTexturesFolder)) {
        name.insert(0, kTexturesFolder);
        if (index.Find(name, texture.places, loose)) {
            texture.status = TextureStatus::Prefixed;
        }
    }
}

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
    void BuildIndex();
    // Reads and scans model index on the calling thread, logging nothing, so that workers may
    // call it side by side.
    std::unique_ptr<ModelResult> Check(size_t index, CByteBuffer& buffer,
                                       CNifRewriter& rewriter) const;
    void StartWorkers(COrderedPool<ModelResult>& pool, int jobs);
    bool Report(int32_t current, float fraction) {
        return m_pProgress == nullptr ||
               m_pProgress->OnProgress(current, static_cast<int32_t>(m_sources.size()), fraction);
    }
    // Looks the model's paths up, counts them and hands them on.
    void Take(size_t index, ModelResult& result);

    const std::string& m_dataDir;
    const CheckOptions& m_options;
    IProgressSink* m_pProgress;
    ICheckObserver* m_pObserver;
    CheckSummary& m_summary;

    Failure m_failure; // why the check failed
    CTextureIndex m_index;
    std::vector<std::string> m_loose; // every loose file, until the index takes them
    std::vector<std::pair<std::string, std::unique_ptr<CArchive>>> m_archives; // by name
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
    std::vector<std::string> archiveNames;
    for (const std::string& relative : files) {
        if (HasNifExtension(relative)) {
            m_sources.push_back({relative, nullptr, {}, 0});
        } else if (relative.find('/') == std::string::npos && IsArchiveName(relative)) {
            archiveNames.push_back(relative);
        }
    }
    m_loose = std::move(files);
    for (const std::string& name : archiveNames) {
        Failure failure;
        std::unique_ptr<CArchive> archive = OpenArchive(JoinPath(m_dataDir, name), failure);
        if (archive == nullptr) {
            LogPrintf("Archive could not be read: %s\n", ShownName(failure.Text()).c_str());
            ++m_summary.unreadable;
            continue;
        }
        std::vector<std::pair<std::string, size_t>> models;
        std::string entry;
        for (size_t i = 0; i < archive->Count(); ++i) {
            archive->NameOf(i, entry);
            if (HasNifExtension(entry)) {
                models.emplace_back(entry, i);
            }
        }
        std::sort(models.begin(), models.end());
        for (const auto& model : models) {
            m_sources.push_back({{}, archive.get(), name, model.second});
        }
        m_archives.push_back({name, std::move(archive)});
    }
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
        read = ReadWholeFile(JoinPath(m_dataDir, source.relative), buffer, failure);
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
    result->textures.resize(refs.size());
    for (size_t i = 0; i < refs.size(); ++i) {
        result->textures[i].index = i;
        result->textures[i].ref = std::move(refs[i]);
    }
    return result;
}

void CTextureCheck::BuildIndex() {
    // The loose files on a thread of their own where one can be had, the archives here.
    std::exception_ptr failure;
    CWorkerThread loose;
    const auto index = [&] {
        try {
            m_index.SetLoose(std::move(m_loose));
        } catch (...) {
            failure = std::current_exception();
        }
    };
    if (!loose.Start(index)) {
        index();
    }
    m_index.SetArchives(m_archives);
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
        LookUp(m_index, texture);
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
