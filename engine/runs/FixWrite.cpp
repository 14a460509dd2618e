#include "FixWrite.h"

#include "ArchiveExtract.h"
#include "ByteOrder.h"
#include "FileDescriptor.h"
#include "FileIo.h"
#include "FileProgress.h"
#include "Log.h"
#include "LogCapture.h"
#include "OpenArchive.h"
#include "OrderedPool.h"
#include "Paths.h"
#include "Rebuild.h"
#include "RunEnd.h"
#include "RunEntry.h"
#include "ShownName.h"
#include "TableSource.h"
#include "TextureScanner.h"
#include "UnnamedOutput.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unordered_map>

namespace {

// How many models the workers may go ahead of the one being written, and the bytes they may
// hold meanwhile.
constexpr size_t kModelsAhead = 64;
constexpr uint64_t kBytesAhead = 64ull << 20;

// One model from its reading to its writing.
struct FixWork {
    std::string relative; // where it goes under the fix folder; empty when that would be outside
    std::string text;     // its lines: its name, its "old => new" lines, why it is left out
    bool leftOut = false;
    CByteBuffer input{4096};
    CByteBuffer references{4096};
    std::vector<RewritePiece> pieces;
    CUnnamedOutput unnamed; // written ahead of its turn, to be named in it
    uint64_t reserved = 0;  // bytes of the pool's budget it holds
};

// Plans all known.
class CKnownPlans final : public IFixPlans {
public:
    explicit CKnownPlans(const std::vector<FixPlan>& plans) : m_plans(plans) {}
    const FixPlan* Plan(size_t index) override {
        return index < m_plans.size() ? &m_plans[index] : nullptr;
    }
    size_t Total() const override { return m_plans.size(); }

private:
    const std::vector<FixPlan>& m_plans;
};

// An archive a plan reads from, opened once for the run, with its names as stored.
struct OpenedArchive {
    std::unique_ptr<CArchive> archive;
    Failure failure; // why it could not be read
    std::unordered_map<std::string, size_t> files;
};

class CFixRun {
public:
    CFixRun(IFixPlans& plans, const std::string& outDir, const FixWriteOptions& options,
            IProgressSink* progress, FixSummary& summary)
        : m_plans(plans), m_outDir(outDir), m_options(options), m_pProgress(progress),
          m_summary(summary), m_pool(plans.Total(), kModelsAhead, kBytesAhead) {}
    ~CFixRun() { m_pool.End(); }
    CFixRun(const CFixRun&) = delete;
    CFixRun& operator=(const CFixRun&) = delete;

    RunResult Run();
    const Failure& GetFailure() const { return m_failure; }

private:
    bool OpenOutput();
    // The archive of that file, opened on first use; workers may ask side by side.
    const OpenedArchive& Archive(const std::string& path);
    // Reads, checks and rebuilds plan's model, and writes it unnamed when its place is free;
    // logs nothing (its lines go to work.text), so that workers may call it side by side.
    void Prepare(const FixPlan& plan, FixWork& work, bool ahead);
    bool Read(const CheckedModel& model, CByteBuffer& buffer, Failure& failure);
    // Whether every planned entry's old path still lies at its offset.
    static bool Unchanged(const CByteBuffer& buffer, const FixPlan& plan);
    // Gives model index its place under the fix folder, in its turn.
    RunResult Commit(const FixPlan& plan, FixWork& work);
    // Makes the folders on the way to relative, each a folder of its own (no link); false with
    // the line that says why in work.text.
    bool EnsureFolders(const std::string& relative, FixWork& work);
    bool Report(int32_t current, float fraction) {
        return m_pProgress == nullptr ||
               m_pProgress->OnProgress(current, static_cast<int32_t>(m_plans.Total()), fraction);
    }
    void Show(const std::string& text) {
        if (ILogSink* sink = CurrentLogSink()) {
            AppendHeldText(*sink, text);
        }
    }

    IFixPlans& m_plans;
    const std::string& m_outDir;
    const FixWriteOptions& m_options;
    IProgressSink* m_pProgress;
    FixSummary& m_summary;

    Failure m_failure;
    CFileDescriptor m_out; // the fix folder, open
    std::mutex m_archivesMutex;
    std::map<std::string, OpenedArchive> m_archives; // by their files' paths
    std::set<std::string> m_folders; // folders under the fix folder known to be folders
    COrderedPool<FixWork> m_pool;
};

bool CFixRun::OpenOutput() {
    if (m_options.dryRun) {
        return true;
    }
    std::error_code error;
    std::filesystem::create_directories(m_outDir, error);
    m_out.Reset(::open(m_outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (m_out.Get() < 0) {
        m_failure = Failure::System(m_outDir, error ? error.value() : errno, Failure::Step::Create);
        LogPrintf("Destination directory \"%s\" could not be created!\n",
                  ShownName(m_outDir).c_str());
        return false;
    }
    return true;
}

const OpenedArchive& CFixRun::Archive(const std::string& path) {
    const std::lock_guard<std::mutex> lock(m_archivesMutex);
    const auto [found, added] = m_archives.try_emplace(path);
    OpenedArchive& opened = found->second;
    if (added) {
        opened.archive = OpenArchive(path, opened.failure);
        for (size_t i = 0; opened.archive != nullptr && i < opened.archive->Count(); ++i) {
            opened.files.emplace(opened.archive->Name(i), i);
        }
    }
    return opened;
}

bool CFixRun::Read(const CheckedModel& model, CByteBuffer& buffer, Failure& failure) {
    if (model.archive.empty()) {
        return ReadWholeFile(model.path, buffer, failure);
    }
    const OpenedArchive& opened = Archive(model.path);
    if (opened.archive == nullptr) {
        failure = opened.failure;
        return false;
    }
    const auto file = opened.files.find(model.archivedAs);
    if (file == opened.files.end()) {
        failure = Failure::Because(model.name, "no longer in its archive", Failure::Step::Open);
        return false;
    }
    return opened.archive->Read(file->second, buffer, failure);
}

bool CFixRun::Unchanged(const CByteBuffer& buffer, const FixPlan& plan) {
    std::string path;
    for (size_t i = 0; i < plan.table.size(); ++i) {
        CByteCursor field({buffer.GetData(), buffer.GetLength()}, plan.table[i].offset);
        uint32_t length = 0;
        if (!field.U32(length) || length != plan.old[i].size() ||
            !ReadTexturePath(plan.table[i].offset, static_cast<int32_t>(length), buffer, path) ||
            path != plan.old[i]) {
            return false;
        }
    }
    return true;
}

void CFixRun::Prepare(const FixPlan& plan, FixWork& work, bool ahead) {
    const CheckedModel& model = plan.model;
    const CLogCapture capture(work.text);
    LogPrintf("%s\n", ShownName(model.name).c_str());
    work.leftOut = true;
    work.relative = model.archive.empty() ? model.name : LooseRelativeOf(model.archivedAs);
    if (work.relative.empty()) {
        LogPrintf("Model left out: its name in the archive leads outside the folder.\n");
        return;
    }
    Failure failure;
    if (!Read(model, work.input, failure)) {
        LogPrintf("Model could not be read again: %s\n", ShownName(failure.Text()).c_str());
        return;
    }
    if (!Unchanged(work.input, plan)) {
        LogPrintf("Model left out: it changed since the check read it.\n");
        return;
    }
    const CFileProgress progress(nullptr);
    CTableSource source(work.input, plan.table, progress);
    const RebuildResult rebuilt = RebuildPieces(work.input, source, work.references, work.pieces);
    if (rebuilt.end != RebuildEnd::Complete) {
        LogRebuildFailure(model.name, rebuilt);
        return;
    }
    work.leftOut = false;
    // Written here, ahead of its turn, and only named in it; where its place is taken (a fix
    // written before), the pieces are written over it in its turn.
    if (ahead && !m_options.dryRun) {
        std::vector<iovec> vectors = PieceVectors(work.pieces, work.input, work.references);
        work.unnamed.Write(m_out.Get(), ".", vectors.data(), vectors.size());
    }
}

bool CFixRun::EnsureFolders(const std::string& relative, FixWork& work) {
    for (size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
        const std::string folder = relative.substr(0, slash);
        if (m_folders.contains(folder)) {
            continue;
        }
        struct stat info {};
        bool made = ::fstatat(m_out.Get(), folder.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!made && errno == ENOENT) {
            made = ::mkdirat(m_out.Get(), folder.c_str(), 0777) == 0 ||
                   (errno == EEXIST &&
                    ::fstatat(m_out.Get(), folder.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0);
            if (!made) {
                m_failure =
                    Failure::System(JoinPath(m_outDir, folder), errno, Failure::Step::Create);
                const CLogCapture capture(work.text);
                LogPrintf("Destination directory \"%s\" could not be created!\n",
                          ShownName(m_failure.path).c_str());
                return false;
            }
            info.st_mode = S_IFDIR;
        } else if (!made) {
            m_failure = Failure::System(JoinPath(m_outDir, folder), errno, Failure::Step::Create);
            const CLogCapture capture(work.text);
            LogFileFailure(m_failure);
            return false;
        }
        if (!S_ISDIR(info.st_mode)) {
            // A link here could lead into the Data folder or a mod: nothing is written through it.
            const CLogCapture capture(work.text);
            LogPrintf("Model left out: \"%s\" is a link or a file, not a folder.\n",
                      ShownName(JoinPath(m_outDir, folder)).c_str());
            work.leftOut = true;
            return true;
        }
        m_folders.insert(folder);
    }
    return true;
}

RunResult CFixRun::Commit(const FixPlan& plan, FixWork& work) {
    if (work.leftOut) {
        ++m_summary.refused;
        return RunDone;
    }
    if (m_options.dryRun) {
        ++m_summary.models;
        m_summary.fixed += plan.table.size();
        return RunDone;
    }
    if (!EnsureFolders(work.relative, work)) {
        return RunFailed;
    }
    if (work.leftOut) {
        ++m_summary.refused;
        return RunDone;
    }
    // A name that is free takes the file written ahead; one that is taken is looked at first.
    FileIdentity identity;
    if (work.unnamed.Written() && work.unnamed.Name(m_out.Get(), work.relative, identity)) {
        ++m_summary.models;
        m_summary.fixed += plan.table.size();
        return RunDone;
    }
    struct stat info {};
    const std::string destination = JoinPath(m_outDir, work.relative);
    if (::fstatat(m_out.Get(), work.relative.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(info.st_mode)) {
        const CLogCapture capture(work.text);
        LogPrintf("Model left out: \"%s\" is a link or no regular file.\n",
                  ShownName(destination).c_str());
        ++m_summary.refused;
        return RunDone;
    }
    const std::vector<iovec> vectors = PieceVectors(work.pieces, work.input, work.references);
    Failure why;
    if (!WriteWholeFile(destination, vectors.data(), vectors.size(), why)) {
        m_failure = why;
        const CLogCapture capture(work.text);
        LogFileFailure(why);
        return RunFailed;
    }
    ++m_summary.models;
    m_summary.fixed += plan.table.size();
    return RunDone;
}

RunResult CFixRun::Run() {
    if (!OpenOutput()) {
        return RunFailed;
    }
    if (!Report(0, 0.0f)) {
        return RunCancelled;
    }
    const size_t jobs = std::min(m_plans.Total(), static_cast<size_t>(std::max(m_options.jobs, 1)));
    if (jobs > 1) {
        m_pool.Start(static_cast<int>(jobs), [this]() -> COrderedPool<FixWork>::MakeItem {
            return [this](size_t index) {
                const FixPlan* plan = m_plans.Plan(index);
                // The model and its new references, which the one whose turn it is may always
                // hold.
                const uint64_t need = plan == nullptr ? 0 : 2 * plan->model.size;
                if (plan == nullptr || !m_pool.Reserve(index, need)) {
                    return std::unique_ptr<FixWork>();
                }
                auto work = std::make_unique<FixWork>();
                work->reserved = need;
                Prepare(*plan, *work, true);
                return work;
            };
        });
    }
    for (size_t index = 0;; ++index) {
        const FixPlan* plan = m_plans.Plan(index);
        if (plan == nullptr) {
            return RunDone;
        }
        std::unique_ptr<FixWork> work = m_pool.Take(index);
        if (work == nullptr) {
            work = std::make_unique<FixWork>();
            Prepare(*plan, *work, false);
        }
        RunResult result = Commit(*plan, *work);
        if (result == RunFailed && m_pool.Running()) {
            // What the workers hold ahead may be what this model needs (room on the disk):
            // all of it goes, and the model is done once more as one job does it.
            m_pool.End();
            m_pool.Release(work->reserved);
            work = std::make_unique<FixWork>();
            Prepare(*plan, *work, false);
            result = Commit(*plan, *work);
        }
        Show(work->text);
        m_pool.Done(index);
        m_pool.Release(work->reserved);
        work.reset();
        if (result == RunFailed) {
            return RunFailed;
        }
        if (!Report(static_cast<int32_t>(index), 1.0f)) {
            return RunCancelled;
        }
    }
}

} // namespace

RunResult RunFixPlans(const std::vector<FixPlan>& plans, const std::string& outDir,
                      const FixWriteOptions& options, IProgressSink* progress, FixSummary& summary,
                      Failure* failure) {
    CKnownPlans known(plans);
    return RunFixPlans(known, outDir, options, progress, summary, failure);
}

RunResult RunFixPlans(IFixPlans& plans, const std::string& outDir, const FixWriteOptions& options,
                      IProgressSink* progress, FixSummary& summary, Failure* failure) {
    Failure why;
    // Memory that runs out: the models written so far stay written and logged.
    const RunResult result = CatchingMemory(outDir, why, [&] {
        CFixRun run(plans, outDir, options, progress, summary);
        const RunResult done = run.Run();
        why = run.GetFailure();
        return done;
    });
    GiveFailure(result, why, failure);
    LogFixEnd(result, summary, options.dryRun);
    return result;
}
