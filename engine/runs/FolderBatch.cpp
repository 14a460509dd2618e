#include "FolderBatch.h"

#include "BatchCommitter.h"
#include "BatchListing.h"
#include "BatchPreparer.h"
#include "BatchWork.h"
#include "FileIo.h"
#include "Log.h"
#include "LogCapture.h"
#include "Paths.h"
#include "RunEnd.h"
#include "RunEntry.h"
#include "ShownName.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A worker's progress: no once the run has ended. The reports of the file whose turn it is
// are the run's and get its answer; a file ahead of its turn only goes on.
class CWorkerProgress : public IProgressSink {
public:
    CWorkerProgress(IProgressSink* progress, const COrderedPool<BatchFileWork>& pool)
        : m_pProgress(progress), m_pool(pool) {}
    bool OnProgress(int32_t current, int32_t total, float fraction) override {
        if (m_pool.Ended()) {
            return false;
        }
        return m_pProgress == nullptr || static_cast<size_t>(current) != m_pool.Turn() ||
               m_pProgress->OnProgress(current, total, fraction);
    }

private:
    IProgressSink* m_pProgress;
    const COrderedPool<BatchFileWork>& m_pool;
};

// What a worker keeps from file to file: its rebuild, which reports through its progress.
struct WorkerState {
    WorkerState(IProgressSink* progress, const COrderedPool<BatchFileWork>& pool,
                std::chrono::milliseconds pause)
        : progress(progress, pool), rewriter(&this->progress) {
        rewriter.SetReferencePause(pause);
    }
    CWorkerProgress progress;
    CRuleRewrite rewriter;
    CWorkSpares::Own spares;
};

// The progress of the calling thread: may be null.
bool Report(IProgressSink* progress, int32_t current, int32_t total, float fraction) {
    return progress == nullptr || progress->OnProgress(current, total, fraction);
}

// How many files the workers may take ahead of the one being written: enough that small ones
// keep every worker busy while one works on a large one (the memory budget bounds their
// bytes, this their open files), and only as many as the open descriptors allow. Each holds
// one, every worker a few more while it works, and the half that is left stays free for the
// file whose turn it is.
size_t FilesAhead(int jobs) {
    size_t descriptors = SIZE_MAX;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        size_t open = 0;
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            while (::readdir(dir) != nullptr) {
                ++open;
            }
            ::closedir(dir);
        }
        const size_t room = limit.rlim_cur > open ? static_cast<size_t>(limit.rlim_cur) - open : 0;
        const size_t working = 4 * static_cast<size_t>(jobs) + 16;
        descriptors = room > working ? std::max<size_t>((room - working) / 2, 1) : 1;
    }
    return std::min<size_t>({16 * static_cast<size_t>(jobs), 256, descriptors});
}

// The parts of a folder batch once its files are listed: the workers' pool, which reads and
// rebuilds files ahead within its budget, and the committer, which writes them in order on the
// calling thread. The workers end before the parts they use.
struct BatchParts {
    BatchParts(const std::string& sourceDir, const std::string& destinationDir,
               const BatchListing& listing, const std::vector<ReplacementRule>& rules,
               const BatchOptions& options, CRuleRewrite& rewriter)
        : pool(listing.names.size(), FilesAhead(options.jobs), options.memoryBudget),
          spares(FilesAhead(options.jobs) + static_cast<size_t>(options.jobs)),
          preparer(sourceDir, listing, rules, options, pool),
          committer(destinationDir, listing, options, preparer, rewriter) {}
    ~BatchParts() { pool.End(); }
    BatchParts(const BatchParts&) = delete;
    BatchParts& operator=(const BatchParts&) = delete;

    COrderedPool<BatchFileWork> pool;
    CWorkSpares spares;
    CBatchPreparer preparer;
    CBatchCommitter committer;
};

class CBatchRun {
public:
    CBatchRun(const std::string& sourceDir, const std::string& destinationDir,
              const std::vector<ReplacementRule>& rules, const BatchOptions& options,
              IProgressSink* progress, IBatchObserver* observer)
        : m_sourceDir(sourceDir), m_destinationDir(destinationDir), m_rules(rules),
          m_options(options), m_pOutput(CurrentLogSink()), m_pProgress(progress),
          m_pObserver(observer) {
        m_rewriter.SetReferencePause(options.referencePause);
    }

    RunResult Run();
    const Failure& GetFailure() const { return m_failure; }

private:
    void StartWorkers(BatchParts& parts);
    // The files in order, once they are listed.
    RunResult RunFiles(BatchParts& parts);
    // File index in its turn: taken from a worker or done here, then committed. Memory that
    // runs out on the way fails the file.
    RunResult DoFile(size_t index, std::unique_ptr<BatchFileWork>& work, BatchParts& parts);
    // Hands the lines of the file just done to this thread's sink.
    void LogShown(BatchParts& parts);

    const std::string& m_sourceDir;
    const std::string& m_destinationDir;
    const std::vector<ReplacementRule>& m_rules;
    const BatchOptions& m_options;
    ILogSink* m_pOutput; // this thread's sink, or null
    IProgressSink* m_pProgress;
    IBatchObserver* m_pObserver;

    Failure m_failure; // why the run failed
    BatchListing m_listing;
    CRuleRewrite m_rewriter{m_pProgress}; // this thread's
};

RunResult CBatchRun::Run() {
    ForgetSweptFolders();
    if (!ListBatch(m_sourceDir, m_destinationDir, m_options.recursive, m_options.jobs, m_listing,
                   m_failure)) {
        return RunFailed;
    }
    const auto total = static_cast<int32_t>(m_listing.names.size());
    if (!Report(m_pProgress, 0, total, 0.0f)) {
        return RunCancelled;
    }
    BatchParts parts(m_sourceDir, m_destinationDir, m_listing, m_rules, m_options, m_rewriter);
    if (m_options.jobs > 1) {
        StartWorkers(parts);
    }
    return RunFiles(parts);
}

void CBatchRun::StartWorkers(BatchParts& parts) {
    const auto total = static_cast<int32_t>(m_listing.names.size());
    // Called on each worker as it starts, when this call may have returned.
    parts.pool.Start(
        m_options.jobs, [this, &parts, total]() -> COrderedPool<BatchFileWork>::MakeItem {
            auto state =
                std::make_shared<WorkerState>(m_pProgress, parts.pool, m_options.referencePause);
            return [&parts, state, total](size_t index) {
                std::unique_ptr<BatchFileWork> work = parts.spares.Take(state->spares);
                state->rewriter.SetFileCounters(static_cast<int32_t>(index), total);
                parts.preparer.Ahead(index, *work, state->rewriter);
                return work;
            };
        });
}

RunResult CBatchRun::RunFiles(BatchParts& parts) {
    const auto total = static_cast<int32_t>(m_listing.names.size());
    RunResult overall = RunDone;
    // The lines the output holds back go out while this thread waits long for a file.
    const std::function<void()> beforeLongWait = [this] {
        if (m_pOutput != nullptr) {
            m_pOutput->BeforeWait();
        }
    };
    for (size_t index = 0; index < m_listing.names.size(); ++index) {
        const auto current = static_cast<int32_t>(index);
        if (m_pObserver != nullptr) {
            m_pObserver->OnFileBegin(current, total, m_listing.names[index]);
        }
        m_rewriter.SetFileCounters(current, total);
        std::unique_ptr<BatchFileWork> work = parts.pool.Take(index, beforeLongWait);
        RunResult result = DoFile(index, work, parts);
        if (result == RunFailed && parts.pool.Running()) {
            // Work ahead may hold what this file needs (space, descriptors, memory): all of
            // it is dropped, and the file done once more as a run with one job does it. The
            // folders made on the way stay made and logged.
            parts.committer.Naming().Release();
            parts.pool.End();
            parts.pool.Release(work->reserved);
            work.reset();
            parts.committer.Restart();
            result = DoFile(index, work, parts);
        }
        LogShown(parts);
        if (result == RunFailed) {
            m_failure = work->failure;
        }
        // Only now may a stop signal come: the file named is the file logged.
        parts.committer.Naming().Release();
        work->GiveBack();
        // One more place ahead, and the next file may go beyond the budget.
        parts.pool.Done(index);
        parts.pool.Release(work->reserved);
        parts.spares.Keep(std::move(work));
        if (result == RunFailed || result == RunCancelled) {
            return result;
        }
        if (result == RunChanged) {
            overall = RunChanged;
        }
        if (m_pObserver != nullptr) {
            m_pObserver->OnFileEnd(current);
        }
        if (!Report(m_pProgress, current, total, 0.0f)) {
            return RunCancelled;
        }
    }
    return overall;
}

RunResult CBatchRun::DoFile(size_t index, std::unique_ptr<BatchFileWork>& work, BatchParts& parts) {
    try {
        if (work == nullptr) {
            // No worker did it: the same steps here, in its turn.
            work = std::make_unique<BatchFileWork>();
            work->readInTurn = true;
            parts.preparer.Ahead(index, *work, m_rewriter);
        }
        return parts.committer.Commit(index, *work);
    } catch (const std::bad_alloc&) {
        if (work == nullptr) {
            work = std::make_unique<BatchFileWork>();
        }
        work->GiveBack();
        work->failure = Failure::OutOfMemory(JoinPath(m_sourceDir, m_listing.names[index]));
        std::string line;
        {
            const CLogCapture capture(line);
            LogFileFailure(work->failure);
        }
        parts.committer.Restart();
        parts.committer.Show(ShownName(m_listing.names[index]) + line);
        return RunFailed;
    }
}

void CBatchRun::LogShown(BatchParts& parts) {
    const std::string shown = parts.committer.TakeShown();
    if (m_pOutput != nullptr) {
        AppendHeldText(*m_pOutput, shown);
    }
}

// Whether mkdir would create path; when not, errno says why, as mkdir would.
bool CouldCreateDirectory(std::string path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT) {
        return false;
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return ::access(ParentFolder(path).c_str(), W_OK | X_OK) == 0;
}

} // namespace

RunResult RunFolderBatch(const std::string& sourceDir, const std::string& destinationDir,
                         const std::vector<ReplacementRule>& rules, const BatchOptions& options,
                         IProgressSink* progress, IBatchObserver* observer, Failure* failure) {
    Failure why;
    // Memory that runs out for the run's own lists: the files written so far stay written and
    // logged.
    const RunResult result = CatchingMemory(sourceDir, why, [&] {
        // A worker's lines go to the text of the file it works on, and so do those of this
        // thread while it works on a file; the lines of a file reach this thread's sink once
        // it is done.
        CBatchRun run(sourceDir, destinationDir, rules, options, progress, observer);
        const RunResult done = run.Run();
        why = run.GetFailure();
        return done;
    });
    GiveFailure(result, why, failure);
    LogBatchEnd(result, options.dryRun);
    return result;
}

bool PrepareBatchFolders(const std::string& sourceDir, const std::string& destinationDir,
                         bool dryRun, const std::function<bool()>& mayCreate, Failure* failure) {
    Failure why;
    const auto fail = [&] {
        if (failure != nullptr) {
            *failure = why;
        }
        return false;
    };
    if (sourceDir.empty()) {
        LogPrintf("No source directory specified!\n");
        return fail();
    }
    if (!IsDirectory(sourceDir, &why)) {
        LogPrintf("Source directory \"%s\" is not a directory!\n", ShownName(sourceDir).c_str());
        return fail();
    }
    if (destinationDir.empty()) {
        LogPrintf("No destination directory specified!\n");
        return fail();
    }
    Failure unlisted;
    if (IsDirectory(destinationDir, &unlisted)) {
        return true;
    }
    if (mayCreate && !mayCreate()) {
        return fail();
    }
    // A dry run creates nothing, but fails where the real run could not create the folder.
    const bool made =
        dryRun ? CouldCreateDirectory(destinationDir) : ::mkdir(destinationDir.c_str(), 0777) == 0;
    if (!made) {
        // A folder that exists but cannot be listed: why it could not be listed.
        why = errno == EEXIST ? unlisted
                              : Failure::System(destinationDir, errno, Failure::Step::Create);
        LogPrintf("Destination directory \"%s\" could not be created!\n",
                  ShownName(destinationDir).c_str());
        return fail();
    }
    LogPrintf("Created directory \"%s\".\n", ShownName(destinationDir).c_str());
    return true;
}
