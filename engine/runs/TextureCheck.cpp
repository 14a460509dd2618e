#include "TextureCheck.h"

#include "BsaArchive.h"
#include "FailureReason.h"
#include "FileIo.h"
#include "GameDescription.h"
#include "Log.h"
#include "LogCapture.h"
#include "Paths.h"
#include "TextureIndex.h"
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

namespace {

const std::string_view kTexturesFolder = GameRow(kProductGame).lookup.texturesFolder;

// One model to check: a loose file (archive null) or a file of an archive.
struct ModelSource {
    std::string relative; // the loose file's path under the Data folder
    const CBsaArchive* archive = nullptr;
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

private:
    // Lists the models, the loose files and the archives; the index is built afterwards,
    // while the workers read the models.
    bool Gather();
    void BuildIndex();
    void IndexLoose();
    void IndexArchives();
    // Reads and scans model index on the calling thread; its log lines are kept apart, so
    // that workers may call it side by side.
    std::unique_ptr<ModelResult> Check(size_t index, CByteBuffer& buffer,
                                       CNifRewriter& rewriter) const;
    void WorkerLoop();
    bool Report(int32_t current, float fraction) {
        return m_pProgress == nullptr ||
               m_pProgress->OnProgress(current, static_cast<int32_t>(m_sources.size()), fraction);
    }
    // Appends the places of a name in game form to places: loose files as paths relative to
    // the Data folder, then archives by file name; false when there is none.
    bool Find(std::string_view name, std::vector<std::string>& places, bool& loose) const;
    void LookUp(CheckedTexture& texture) const;
    // Looks the model's paths up, counts them and hands them on.
    void Take(size_t index, ModelResult& result);

    const std::string& m_dataDir;
    const CheckOptions& m_options;
    IProgressSink* m_pProgress;
    ICheckObserver* m_pObserver;
    CheckSummary& m_summary;

    CTextureIndex m_index;
    std::vector<std::string> m_loose; // every loose file, in byte order
    std::vector<std::pair<std::string, std::unique_ptr<CBsaArchive>>> m_archives; // by name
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
        } else if (relative.find('/') == std::string::npos && HasExtension(relative, ".bsa")) {
            archiveNames.push_back(relative);
        }
    }
    m_loose = std::move(files);
    for (const std::string& name : archiveNames) {
        auto archive = std::make_unique<CBsaArchive>();
        if (std::string error; !archive->Open(JoinPath(m_dataDir, name), error)) {
            LogPrintf("Archive could not be read: %s\n", error.c_str());
            ++m_summary.unreadable;
            continue;
        }
        std::vector<size_t> models;
        for (size_t i = 0; i < archive->Files().size(); ++i) {
            if (HasNifExtension(archive->Files()[i].name)) {
                models.push_back(i);
            }
        }
        const std::vector<BsaFile>& entries = archive->Files();
        std::sort(models.begin(), models.end(),
                  [&](size_t a, size_t b) { return entries[a].name < entries[b].name; });
        for (const size_t i : models) {
            m_sources.push_back({{}, archive.get(), name, i});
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
        const BsaFile& file = source.archive->Files()[source.file];
        model.archive = source.archiveName;
        model.archivedAs = file.name;
        model.name = source.archiveName + ":" + file.name;
        read = source.archive->Read(source.file, buffer, model.error);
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

void CTextureCheck::IndexLoose() {
    for (size_t i = 0; i < m_loose.size(); ++i) {
        m_index.Add(m_loose[i], {TexturePlace::kLoose, static_cast<uint32_t>(i)});
    }
}

void CTextureCheck::IndexArchives() {
    for (size_t number = 0; number < m_archives.size(); ++number) {
        const std::vector<BsaFile>& files = m_archives[number].second->Files();
        for (size_t i = 0; i < files.size(); ++i) {
            m_index.Add(files[i].name, {static_cast<uint32_t>(number), static_cast<uint32_t>(i)});
        }
    }
}

void CTextureCheck::BuildIndex() {
    // The loose files on a thread of their own, the archives here, into one index: it is
    // complete once that thread is joined, before the first model is looked up.
    size_t names = m_loose.size();
    for (const auto& entry : m_archives) {
        names += entry.second->Files().size();
    }
    m_index.Reserve(names);
    std::exception_ptr failure;
    std::thread loose([&] {
        try {
            IndexLoose();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        IndexArchives();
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

bool CTextureCheck::Find(std::string_view name, std::vector<std::string>& places,
                         bool& loose) const {
    loose = false;
    return m_index.VisitName(name, [&](const TexturePlace& place) {
        loose = loose || place.IsLoose();
        places.push_back(place.IsLoose() ? m_loose[place.entry] : m_archives[place.archive].first);
    });
}

void CTextureCheck::LookUp(CheckedTexture& texture) const {
    std::string name = GameName(texture.ref.path);
    bool loose = false;
    if (Find(name, texture.places, loose)) {
        texture.status = loose ? TextureStatus::Loose : TextureStatus::Archive;
        return;
    }
    texture.status = TextureStatus::Missing;
    if (!name.starts_with(kTexturesFolder)) {
        name.insert(0, kTexturesFolder);
        if (Find(name, texture.places, loose)) {
            texture.status = TextureStatus::Prefixed;
        }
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
