#include "TextureCheck.h"

#include "FailureReason.h"
#include "FileIo.h"
#include "Log.h"
#include "LogCapture.h"
#include "OpenArchive.h"
#include "Paths.h"
#include "ShownName.h"
#include "TreeWalk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace {

constexpr std::string_view kTexturesFolder = "textures\\";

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

private:
    // Lists the models, the loose files and the archives; the index is built afterwards,
    // while the workers read the models.
    bool Gather();
    void BuildIndex();
    // Reads and scans model index on the calling thread; its log lines are kept apart, so
    // that workers may call it side by side.
    std::unique_ptr<ModelResult> Check(size_t index, CByteBuffer& buffer,
                                       CNifRewriter& rewriter) const;
    void WorkerLoop();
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

    CTextureIndex m_index;
    std::vector<std::string> m_loose; // every loose file, until the index takes them
    std::vector<std::pair<std::string, std::unique_ptr<CArchive>>> m_archives; // by name
    std::vector<ModelSource> m_sources;

    // The workers' results, taken in model order by the calling thread.
    std::vector<std::unique_ptr<ModelResult>> m_slots;
    std::vector<uint8_t> m_done; // a worker has finished with the model
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_ended{false};
    std::mutex m_mutex;
    std::condition_variable m_ready;
};

bool CTextureCheck::Gather() {
    std::vector<std::string> files;
    std::string unreadable;
    if (ListFileTree(m_dataDir, nullptr, nullptr, files, unreadable) == TreeListing::Unreadable) {
        LogPrintf("Folder \"%s\" could not be listed!\n", unreadable.c_str());
        return false;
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
    std::string lines;
    const CLogCapture capture(lines);
    bool read = false;
    if (source.archive == nullptr) {
        model.name = source.relative;
        ClearFailureReason();
        read = ReadWholeFile(JoinPath(m_dataDir, source.relative), buffer);
        model.error = FailureReason();
    } else {
        model.archive = source.archiveName;
        model.archivedAs = source.archive->Name(source.file);
        model.name = source.archiveName + ":" + model.archivedAs;
        Failure failure;
        read = source.archive->Read(source.file, buffer, failure);
        model.error = read ? std::string() : ShownName(failure.Text());
    }
    if (!read) {
        if (model.error.empty()) {
            // No reason set: the lines the reading logged say what went wrong.
            while (!lines.empty() && lines.back() == '\n') {
                lines.pop_back();
            }
            model.error = model.name + ": " + lines;
        }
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
    // The loose files on a thread of their own, the archives here.
    std::exception_ptr failure;
    std::thread loose([&] {
        try {
            m_index.SetLoose(std::move(m_loose));
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        m_index.SetArchives(m_archives);
    } catch (...) {
        loose.join();
        throw;
    }
    loose.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void CTextureCheck::WorkerLoop() {
    CByteBuffer buffer(4096);
    CNifRewriter rewriter(nullptr);
    for (;;) {
        const size_t index = m_next.fetch_add(1);
        if (index >= m_sources.size() || m_ended.load()) {
            return;
        }
        std::unique_ptr<ModelResult> result;
        try {
            result = Check(index, buffer, rewriter);
        } catch (const std::bad_alloc&) {
            // Left empty: the calling thread checks the model again when its turn comes.
        }
        const std::lock_guard lock(m_mutex);
        m_slots[index] = std::move(result);
        m_done[index] = 1;
        m_ready.notify_all();
    }
}

void CTextureCheck::Take(size_t index, ModelResult& result) {
    const CheckedModel& model = result.model;
    if (!model.error.empty()) {
        LogPrintf("Model could not be read: %s\n", model.error.c_str());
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
    m_slots.resize(count);
    m_done.assign(count, 0);
    const size_t jobs = std::min(count, static_cast<size_t>(std::max(m_options.jobs, 1)));
    // The workers end, and are waited for, however the loop below is left.
    const auto join = [this](std::vector<std::thread>* workers) {
        m_ended.store(true);
        for (std::thread& worker : *workers) {
            worker.join();
        }
    };
    std::vector<std::thread> workers;
    const std::unique_ptr<std::vector<std::thread>, decltype(join)> joiner(&workers, join);
    if (jobs > 1) {
        for (size_t i = 0; i < jobs; ++i) {
            workers.emplace_back([this] { WorkerLoop(); });
        }
    }
    BuildIndex();
    CByteBuffer buffer(4096);
    CNifRewriter rewriter(nullptr);
    for (size_t index = 0; index < count; ++index) {
        std::unique_ptr<ModelResult> done;
        if (jobs > 1) {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [&] { return m_done[index] != 0; });
            done = std::move(m_slots[index]);
        }
        // A worker that ran out of memory left its model to this thread.
        if (done == nullptr) {
            done = Check(index, buffer, rewriter);
        }
        Take(index, *done);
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
                          IProgressSink* progress, ICheckObserver* observer,
                          CheckSummary& summary) {
    summary = CheckSummary{};
    // The workers' lines (a model that cannot be read) are kept with their model and logged
    // in model order by the calling thread.
    const CScopedLogRouting routing;
    try {
        CTextureCheck check(dataDir, options, progress, observer, summary);
        return check.Run();
    } catch (const std::bad_alloc&) {
        LogOutOfMemory(dataDir);
        return RunFailed;
    }
}

void LogCheckSummary(const CheckSummary& summary) {
    LogPrintf("Models: %zu; texture paths: %zu.\n", summary.models, summary.paths);
    LogPrintf("Missing: %zu; found loose: %zu; found in archives: %zu; found with \"textures\\\" "
              "in front: %zu.\n",
              summary.missing, summary.loose, summary.archive, summary.prefixed);
    LogPrintf("Scans that ended early at a length field that was not valid: %zu; models and "
              "archives that could not be read: %zu.\n",
              summary.endedEarly, summary.unreadable);
}
