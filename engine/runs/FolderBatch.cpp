#include "FolderBatch.h"

#include "FileCalls.h"
#include "FileDescriptor.h"
#include "FileIo.h"
#include "Log.h"
#include "LogCapture.h"
#include "Paths.h"
#include "SignalHold.h"
#include "TreeWalk.h"
#include "UnnamedOutput.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sched.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace {

// Buffers are kept for the next file, unless a file made them larger than this: taking fresh
// memory for every file, and giving it back, costs more than the rebuild itself.
constexpr uint32_t kKeptCapacity = 4u << 20;

// The buffers each thread keeps for its next file: one for the file read, one for the new
// references it is written with.
thread_local std::unique_ptr<CByteBuffer> t_pSpareInput;
thread_local std::unique_ptr<CByteBuffer> t_pSpareReferences;

std::unique_ptr<CByteBuffer> SpareBuffer(std::unique_ptr<CByteBuffer>& spare) {
    return spare != nullptr ? std::move(spare) : std::make_unique<CByteBuffer>(4096);
}

void KeepBuffer(std::unique_ptr<CByteBuffer>& spare, std::unique_ptr<CByteBuffer> buffer) {
    if (buffer != nullptr && buffer->GetCapacity() <= kKeptCapacity && spare == nullptr) {
        spare = std::move(buffer);
    }
}

// One file of the run, from its reading to its writing. The rebuilt file is written in pieces
// of the file read and of its new references, never put together: the bytes held are about
// once the file.
struct FileWork {
    bool redo = false; // the worker met a failure: the writing thread does it again, logged
    RunResult result = RunFailed;
    Failure failure; // why it failed
    std::string log; // the lines logged after the file's name
    // The file read and its new references, while the writing thread is still to write them;
    // null once written here, or when not to be written.
    std::unique_ptr<CByteBuffer> input;
    std::unique_ptr<CByteBuffer> references;
    std::vector<RewritePiece> pieces;
    CUnnamedOutput unnamed;   // written by the worker, to be named in its turn
    uint64_t reserved = 0;    // bytes of the budget it holds
    bool sourceKnown = false; // source: the file that was read
    FileIdentity source;

    bool Held() const { return input != nullptr; }
    // The buffers go back to this thread's spares.
    void GiveBack() {
        KeepBuffer(t_pSpareInput, std::move(input));
        KeepBuffer(t_pSpareReferences, std::move(references));
        pieces.clear();
    }
};

// A worker's progress: no once the run has ended. The reports of the file whose turn it is
// are the run's and get its answer; a file ahead of its turn only goes on.
class CWorkerProgress : public IProgressSink {
public:
    CWorkerProgress(IProgressSink* progress, const std::atomic<bool>& ended,
                    const std::atomic<size_t>& turn)
        : m_pProgress(progress), m_ended(ended), m_turn(turn) {}
    bool OnProgress(int32_t current, int32_t total, float fraction) override {
        if (m_ended.load(std::memory_order_relaxed)) {
            return false;
        }
        return m_pProgress == nullptr || static_cast<size_t>(current) != m_turn.load() ||
               m_pProgress->OnProgress(current, total, fraction);
    }

private:
    IProgressSink* m_pProgress;
    const std::atomic<bool>& m_ended;
    const std::atomic<size_t>& m_turn;
};

// The progress of the calling thread: may be null.
bool Report(IProgressSink* progress, int32_t current, int32_t total, float fraction) {
    return progress == nullptr || progress->OnProgress(current, total, fraction);
}

class CBatchRun {
public:
    CBatchRun(const std::string& sourceDir, const std::string& destinationDir,
              const std::vector<ReplacementRule>& rules, const BatchOptions& options,
              ILogSink* output, IProgressSink* progress, IBatchObserver* observer)
        : m_sourceDir(sourceDir), m_destinationDir(destinationDir), m_rules(rules),
          m_options(options), m_pOutput(output), m_pProgress(progress), m_pObserver(observer) {
        m_rewriter.SetReferencePause(options.referencePause);
    }
    ~CBatchRun() { EndWorkers(); }
    CBatchRun(const CBatchRun&) = delete;
    CBatchRun& operator=(const CBatchRun&) = delete;

    RunResult Run();
    const Failure& GetFailure() const { return m_failure; }

private:
    bool List();
    void StartWorkers();
    void EndWorkers();
    void WorkerLoop();
    // Reads and rebuilds file index without logging anywhere but its own text; a failure
    // leaves it to the writing thread.
    void PrepareQuietly(size_t index, FileWork& work, CNifRewriter& rewriter);
    // Reads and rebuilds file index on the writing thread, logging as a run with one job.
    void PrepareLogged(size_t index, FileWork& work);
    // Whether file index is new in the destination, and the folder (relative to it) where its
    // unnamed file is written: only a file that does not exist is written before its turn.
    bool UnnamedFolder(size_t index, std::string& folder);
    // Writes the pieces of a rebuilt file to an unnamed file in folder, where it can; else
    // the work keeps them for the writing thread.
    void WriteUnnamed(const std::string& folder, FileWork& work);
    // Whether entry was in the destination's folder (relative) when a worker first looked
    // there: a listing once per folder instead of a lookup of every name, which would wait
    // on the folder that the writing thread is adding names to.
    bool DestinationEntryExists(const std::string& folder, const std::string& entry,
                                bool& folderExists);
    std::unique_ptr<FileWork> TakeFile(size_t index);
    // Holds need bytes of the budget for file index, waiting while others hold too much (the
    // file whose turn it is never waits); false when the run ended meanwhile.
    bool ReserveBudget(size_t index, uint64_t need);
    void ReleaseBudget(uint64_t bytes);
    void WakeWaitingWorkers();
    RunResult Commit(size_t index, FileWork& work);
    // How many files the workers may take ahead of the one being written (m_window).
    size_t Window() const { return m_window; }
    // The files ahead that the open descriptors allow: each holds one, every worker a few
    // more while it works, and the half that is left stays free for the file whose turn it is.
    size_t DescriptorWindow() const;
    // Whether the destination's file system has room for a file of size bytes written ahead
    // of its turn, with plenty to spare for the files before it.
    bool RoomAhead(uint64_t size) const;
    // Whether name, under the folder open as folder, leads to a file this run has written.
    bool WrittenByThisRun(int folder, const std::string& name) const;
    bool EnsureFolders(const std::string& relative, std::string& text, Failure& failure);
    void Show(const std::string& text);

    const std::string& m_sourceDir;
    const std::string& m_destinationDir;
    const std::vector<ReplacementRule>& m_rules;
    const BatchOptions& m_options;
    ILogSink* m_pOutput; // the calling thread's sink, or null
    IProgressSink* m_pProgress;
    IBatchObserver* m_pObserver;

    Failure m_failure;                // why the run failed
    std::vector<std::string> m_names; // relative to both folders, in byte order
    std::set<FileIdentity> m_written;
    std::set<std::string> m_folders; // destination folders known to exist (or, dry, to be made)
    // The two folders, opened once: each file's name is looked up from them, not from the root.
    CFileDescriptor m_sourceFolder{-1};
    CFileDescriptor m_destinationFolder{-1};
    CNifRewriter m_rewriter{m_pProgress};

    // Shared with the workers. The mutex serves the waits only; what they wait for is atomic.
    std::mutex m_mutex;
    std::condition_variable m_fileReady;   // the writing thread waits for its next file
    std::condition_variable m_roomMade;    // workers wait for a place in the window
    std::condition_variable m_budgetFreed; // a worker waits for its file's bytes
    // By file index: set by the worker that did it, taken by the writing thread.
    std::unique_ptr<std::atomic<FileWork*>[]> m_slots;

    struct FolderEntries {
        bool exists = false;
        std::unordered_set<std::string> names;
    };
    std::mutex m_listingMutex;
    std::map<std::string, FolderEntries> m_destinationEntries;
    std::atomic<size_t> m_nextClaim{0};
    std::atomic<size_t> m_nextCommit{0}; // the file being written
    std::atomic<int> m_workersWaiting{0};
    std::atomic<bool> m_committerWaiting{false};
    std::atomic<uint64_t> m_reservedBytes{0};
    std::atomic<int> m_budgetWaiters{0};
    std::atomic<bool> m_ended{false}; // set under m_mutex, read by the workers' reports
    std::vector<std::thread> m_workers;
    // Enough files ahead that small ones keep every worker busy while one works on a large
    // one; the memory budget bounds their bytes, this their open files. Set before the
    // workers start.
    size_t m_window = 1;
    // The lines of the file whose turn it is, shown once it is done, and the folders created
    // for it on the way.
    std::string m_strShown;
    std::string m_strCreated;
    // Held from the naming of the file whose turn it is to the showing of its lines.
    CSignalHold m_naming;
};

RunResult CBatchRun::Run() {
    ForgetSweptFolders();
    if (!List()) {
        return RunFailed;
    }
    const auto total = static_cast<int32_t>(m_names.size());
    if (!Report(m_pProgress, 0, total, 0.0f)) {
        return RunCancelled;
    }
    m_slots = std::make_unique<std::atomic<FileWork*>[]>(m_names.size());
    m_sourceFolder.Reset(::open(m_sourceDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Missing in a dry run: nothing under it then exists.
    m_destinationFolder.Reset(::open(m_destinationDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    m_window =
        std::min<size_t>({16 * static_cast<size_t>(m_options.jobs), 256, DescriptorWindow()});
    if (m_options.jobs > 1) {
        StartWorkers();
    }
    RunResult overall = RunDone;
    for (size_t index = 0; index < m_names.size(); ++index) {
        const auto current = static_cast<int32_t>(index);
        if (m_pObserver != nullptr) {
            m_pObserver->OnFileBegin(current, total, m_names[index]);
        }
        m_rewriter.SetFileCounters(current, total);
        std::unique_ptr<FileWork> work = TakeFile(index);
        RunResult result = Commit(index, *work);
        if (result == RunFailed && !m_workers.empty()) {
            // Work ahead may hold what this file needs (space, descriptors, memory): all of
            // it is dropped, and the file done once more as a run with one job does it. The
            // folders made on the way stay made and logged.
            m_naming.Release();
            EndWorkers();
            ReleaseBudget(work->reserved);
            work = std::make_unique<FileWork>();
            work->redo = true;
            m_strShown = m_strCreated;
            result = Commit(index, *work);
        }
        if (m_pOutput != nullptr) {
            AppendHeldText(*m_pOutput, m_strShown);
        }
        m_strShown.clear();
        if (result == RunFailed) {
            m_failure = work->failure;
        }
        m_strCreated.clear();
        // Only now may a stop signal come: the file named is the file logged.
        m_naming.Release();
        work->GiveBack();
        // One more place in the window, and the next file may go beyond the budget.
        m_nextCommit = index + 1;
        // Waiting workers are woken a quarter window at a time, not at every file: each wake-up
        // lets only one of them go on.
        if (m_workersWaiting > 0 && (index + 1) % std::max<size_t>(1, Window() / 4) == 0) {
            WakeWaitingWorkers();
        }
        ReleaseBudget(work->reserved);
        work.reset();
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

bool CBatchRun::List() {
    if (!m_options.recursive) {
        if (!ListNifFiles(m_sourceDir, m_names, &m_failure)) {
            LogPrintf("No input files found.\n");
            return false;
        }
        return true;
    }
    FileIdentity destination;
    const bool skip = IdentifyFile(m_destinationDir, destination);
    switch (ListNifTree(m_sourceDir, skip ? &destination : nullptr, m_names, m_failure)) {
    case TreeListing::Listed:
        return true;
    case TreeListing::Empty:
        LogPrintf("No input files found.\n");
        return false;
    case TreeListing::Unreadable:
        LogPrintf("Could not read directory \"%s\"!\n", m_failure.path.c_str());
        return false;
    }
    return false;
}

void CBatchRun::StartWorkers() {
    // The workers never take a stop signal: it reaches the writing thread, between files.
    const CSignalHold workersHold(true);
    for (int i = 0; i < m_options.jobs; ++i) {
        m_workers.emplace_back([this] { WorkerLoop(); });
    }
}

void CBatchRun::EndWorkers() {
    {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_roomMade.notify_all();
    m_budgetFreed.notify_all();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
    m_workers.clear();
    // Files done ahead of a run that ended: their unnamed files go with them.
    for (size_t index = 0; m_slots != nullptr && index < m_names.size(); ++index) {
        delete m_slots[index].exchange(nullptr);
    }
}

void CBatchRun::WorkerLoop() {
    CWorkerProgress progress(m_pProgress, m_ended, m_nextCommit);
    auto rewriter = std::make_unique<CNifRewriter>(&progress);
    rewriter->SetReferencePause(m_options.referencePause);
    const auto total = static_cast<int32_t>(m_names.size());
    const size_t window = Window();
    for (;;) {
        const size_t index = m_nextClaim++;
        if (index >= m_names.size()) {
            return;
        }
        if (index >= m_nextCommit + window) {
            std::unique_lock lock(m_mutex);
            ++m_workersWaiting;
            m_roomMade.wait(lock, [&] { return m_ended || index < m_nextCommit + window; });
            --m_workersWaiting;
        }
        if (m_ended) {
            return;
        }
        auto work = std::make_unique<FileWork>();
        rewriter->SetFileCounters(static_cast<int32_t>(index), total);
        try {
            PrepareQuietly(index, *work, *rewriter);
        } catch (const std::bad_alloc&) {
            work->redo = true;
            work->GiveBack();
        }
        m_slots[index] = work.release();
        if (m_committerWaiting) {
            { const std::lock_guard lock(m_mutex); }
            m_fileReady.notify_one();
        }
    }
}

void CBatchRun::PrepareQuietly(size_t index, FileWork& work, CNifRewriter& rewriter) {
    work.redo = true;
    CFileDescriptor file(
        ::openat(m_sourceFolder.Get(), m_names[index].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0 || static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
        return;
    }
    work.sourceKnown = true;
    work.source = IdentityOf(info);
    const auto size = static_cast<uint32_t>(info.st_size);
    // The file, and its new references alike; the file whose turn it is goes ahead whatever
    // the others hold.
    const uint64_t need = 2 * static_cast<uint64_t>(size);
    if (!ReserveBudget(index, need)) {
        return;
    }
    work.reserved = need;
    work.input = SpareBuffer(t_pSpareInput);
    work.references = SpareBuffer(t_pSpareReferences);
    CByteBuffer& input = *work.input;
    if (!input.Resize(size) || !ReadFully(file.Get(), input.GetData(), size)) {
        work.GiveBack();
        return;
    }
    file.Reset(-1);
    RunResult outcome = RunDone;
    {
        const CLogCapture capture(work.log);
        rewriter.RewritePieces(input, *work.references, work.pieces, m_rules, outcome);
    }
    if (outcome == RunFailed) {
        work.GiveBack();
        return;
    }
    work.result = outcome;
    work.redo = false;
    const bool toWrite = !m_options.dryRun &&
                         (outcome == RunChanged || (outcome == RunDone && !m_options.onlyModified));
    // A new file is written here, while there is room ahead of its turn; one that exists is
    // replaced by the writing thread, which keeps its owner and mode and follows a link.
    std::string folder;
    if (toWrite && UnnamedFolder(index, folder) && (index == m_nextCommit || RoomAhead(size))) {
        WriteUnnamed(folder, work);
    }
    uint64_t kept = 0;
    if (toWrite && !work.unnamed.Written()) {
        kept = static_cast<uint64_t>(input.GetCapacity()) + work.references->GetCapacity();
    } else {
        work.GiveBack();
    }
    ReleaseBudget(work.reserved - std::min(kept, work.reserved));
    work.reserved = std::min(kept, work.reserved);
}

bool CBatchRun::ReserveBudget(size_t index, uint64_t need) {
    const auto fits = [&] {
        uint64_t held = m_reservedBytes;
        while (held + need <= m_options.memoryBudget || index == m_nextCommit) {
            if (m_reservedBytes.compare_exchange_weak(held, held + need)) {
                return true;
            }
        }
        return false;
    };
    if (fits()) {
        return true;
    }
    std::unique_lock lock(m_mutex);
    ++m_budgetWaiters;
    m_budgetFreed.wait(lock, [&] { return m_ended || fits(); });
    --m_budgetWaiters;
    if (m_ended) {
        // Given back: the file will not be read.
        lock.unlock();
        ReleaseBudget(need);
        return false;
    }
    return true;
}

void CBatchRun::WakeWaitingWorkers() {
    { const std::lock_guard lock(m_mutex); }
    m_roomMade.notify_all();
}

void CBatchRun::ReleaseBudget(uint64_t bytes) {
    m_reservedBytes -= bytes;
    if (m_budgetWaiters > 0) {
        { const std::lock_guard lock(m_mutex); }
        m_budgetFreed.notify_all();
    }
}

bool CBatchRun::UnnamedFolder(size_t index, std::string& folder) {
    // Only a new file: one that exists is replaced by the writing thread, which keeps its
    // owner and mode and follows a link.
    const std::string& name = m_names[index];
    const std::string parent = ParentFolder(name);
    const std::string entry = name.substr(name.rfind('/') + 1);
    bool folderExists = false;
    if (DestinationEntryExists(parent, entry, folderExists)) {
        return false;
    }
    // A sub-folder that does not exist yet is made when the file's turn comes; the file is
    // written in the destination folder meanwhile and named into it then.
    folder = folderExists ? parent : ".";
    return true;
}

void CBatchRun::WriteUnnamed(const std::string& folder, FileWork& work) {
    std::vector<iovec> vectors = PieceVectors(work.pieces, *work.input, *work.references);
    work.unnamed.Write(m_destinationFolder.Get(), folder, vectors.data(), vectors.size());
}

bool CBatchRun::DestinationEntryExists(const std::string& folder, const std::string& entry,
                                       bool& folderExists) {
    const std::lock_guard lock(m_listingMutex);
    auto listed = m_destinationEntries.find(folder);
    if (listed == m_destinationEntries.end()) {
        FolderEntries entries;
        const int fd =
            ::openat(m_destinationFolder.Get(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            // The first look at a folder files are written into, before any is.
            PrepareFolderForWrites(fd);
            if (DIR* dir = ::fdopendir(fd)) {
                entries.exists = true;
                while (const dirent* found = ::readdir(dir)) {
                    entries.names.insert(found->d_name);
                }
                ::closedir(dir);
            } else {
                ::close(fd);
            }
        }
        listed = m_destinationEntries.emplace(folder, std::move(entries)).first;
    }
    folderExists = listed->second.exists;
    return listed->second.names.count(entry) != 0;
}

void CBatchRun::PrepareLogged(size_t index, FileWork& work) {
    const std::string source = JoinPath(m_sourceDir, m_names[index]);
    work.log.clear();
    work.redo = false;
    const CLogCapture capture(work.log);
    try {
        work.input = SpareBuffer(t_pSpareInput);
        work.references = SpareBuffer(t_pSpareReferences);
        if (!ReadWholeFile(source, *work.input, work.failure)) {
            LogFileFailure(work.failure);
            work.result = RunFailed;
            work.GiveBack();
            return;
        }
        RunResult outcome = RunDone;
        m_rewriter.RewritePieces(*work.input, *work.references, work.pieces, m_rules, outcome);
        if (outcome == RunFailed) {
            m_rewriter.LogRebuildFailure(source, work.failure);
            work.GiveBack();
        }
        work.result = outcome;
    } catch (const std::bad_alloc&) {
        work.GiveBack();
        work.failure = Failure::OutOfMemory(source);
        LogFileFailure(work.failure);
        work.result = RunFailed;
    }
}

std::unique_ptr<FileWork> CBatchRun::TakeFile(size_t index) {
    if (m_workers.empty()) {
        // One job: the same steps on this thread, one file at a time.
        auto work = std::make_unique<FileWork>();
        try {
            PrepareQuietly(index, *work, m_rewriter);
        } catch (const std::bad_alloc&) {
            work->redo = true;
            work->GiveBack();
        }
        return work;
    }
    // A short wait for the next file costs less spent here than sleeping and being woken.
    FileWork* work = m_slots[index];
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    while (work == nullptr && std::chrono::steady_clock::now() < spinUntil) {
        std::this_thread::yield();
        work = m_slots[index];
    }
    if (work == nullptr) {
        // The worker of this very file may be waiting for room.
        if (m_workersWaiting > 0) {
            WakeWaitingWorkers();
        }
        std::unique_lock lock(m_mutex);
        m_committerWaiting = true;
        m_fileReady.wait(lock, [&] { return (work = m_slots[index]) != nullptr; });
        m_committerWaiting = false;
    }
    m_slots[index] = nullptr;
    return std::unique_ptr<FileWork>(work);
}

bool CBatchRun::WrittenByThisRun(int folder, const std::string& name) const {
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, 0) == 0 && m_written.count(IdentityOf(info)) != 0;
}

bool CBatchRun::EnsureFolders(const std::string& relative, std::string& text, Failure& failure) {
    for (size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
        const std::string folder = JoinPath(m_destinationDir, relative.substr(0, slash));
        if (m_folders.count(folder) != 0) {
            continue;
        }
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            if (!m_options.dryRun && ::mkdir(folder.c_str(), 0777) != 0) {
                failure = Failure::System(folder, errno == EEXIST ? ENOTDIR : errno,
                                          Failure::Step::Create);
                const CLogCapture capture(text);
                LogPrintf("Destination directory \"%s\" could not be created!\n", folder.c_str());
                return false;
            }
            std::string line;
            {
                const CLogCapture capture(line);
                LogPrintf("Created directory \"%s\".\n", folder.c_str());
            }
            text += line;
            m_strCreated += line;
        }
        m_folders.insert(folder);
    }
    return true;
}

RunResult CBatchRun::Commit(size_t index, FileWork& work) {
    const std::string& name = m_names[index];
    const std::string source = JoinPath(m_sourceDir, name);
    const std::string destination = JoinPath(m_destinationDir, name);
    // Rewriting a file written already would apply the rules twice, or overwrite the output of
    // another name. A file written by a worker looks at its destination only when it cannot
    // take the name: a name that is free was not written.
    const bool unnamed = !work.redo && work.unnamed.Written();
    // With one job nothing was written since the source was read: the file read is the one
    // the name leads to.
    const bool sourceRead = m_workers.empty() && work.sourceKnown;
    const auto again = [&] {
        return (sourceRead ? m_written.count(work.source) != 0
                           : WrittenByThisRun(m_sourceFolder.Get(), name)) ||
               (!unnamed && WrittenByThisRun(m_destinationFolder.Get(), name));
    };
    if (again()) {
        Show(name + " skipped: already written by this run.\n");
        return RunDone;
    }
    if (work.redo) {
        PrepareLogged(index, work);
    }
    if (work.result == RunCancelled) {
        // Nothing of a file that is not written: the log names exactly the files written.
        return RunCancelled;
    }
    if (work.result == RunFailed) {
        Show(name + work.log);
        return RunFailed;
    }
    if (work.result == RunDone && m_options.onlyModified) {
        Show(name + " skipped.\n");
        return RunDone;
    }
    std::string folders;
    if (!EnsureFolders(name, folders, work.failure)) {
        Show(folders);
        return RunFailed;
    }
    std::string written;
    if (m_options.dryRun) {
        // What the real run would write over, so that a later name leading there is passed
        // over as it would be.
        FileIdentity identity;
        if (IdentifyFile(destination, identity)) {
            m_written.insert(identity);
        }
    } else {
        FileIdentity identity;
        if (work.unnamed.Written()) {
            m_naming.Hold();
        }
        if (!work.unnamed.Written() ||
            !work.unnamed.Name(m_destinationFolder.Get(), name, identity)) {
            m_naming.Release();
            if (unnamed && WrittenByThisRun(m_destinationFolder.Get(), name)) {
                Show(folders + name + " skipped: already written by this run.\n");
                return RunDone;
            }
            if (!work.Held()) {
                // Written by a worker but not to be named there: rebuilt again, for the
                // write that follows every rule of a replacement.
                PrepareLogged(index, work);
                if (work.result == RunFailed || work.result == RunCancelled) {
                    Show(work.result == RunFailed ? folders + name + work.log : folders);
                    return work.result;
                }
            }
            const CLogCapture capture(written);
            const std::vector<iovec> vectors =
                PieceVectors(work.pieces, *work.input, *work.references);
            if (!WriteWholeFile(destination, vectors.data(), vectors.size(), work.failure,
                                &identity, &m_naming)) {
                LogFileFailure(work.failure);
                Show(folders + name + work.log + written);
                return RunFailed;
            }
        }
        m_written.insert(identity);
    }
    Show(folders + name + work.log + written + (work.result == RunDone ? " copied.\n" : ""));
    return work.result;
}

void CBatchRun::Show(const std::string& text) {
    m_strShown += text;
}

size_t CBatchRun::DescriptorWindow() const {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    size_t open = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++open;
        }
        ::closedir(dir);
    }
    const size_t room = limit.rlim_cur > open ? static_cast<size_t>(limit.rlim_cur) - open : 0;
    const size_t working = 4 * static_cast<size_t>(m_options.jobs) + 16;
    return room > working ? std::max<size_t>((room - working) / 2, 1) : 1;
}

bool CBatchRun::RoomAhead(uint64_t size) const {
    struct statvfs space {};
    if (::fstatvfs(m_destinationFolder.Get(), &space) != 0) {
        return true;
    }
    const uint64_t free = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    return free >= 4 * size + (16u << 20);
}

} // namespace

int DefaultBatchJobs() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int online = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        online = CPU_COUNT(&set);
    }
    if (online <= 0) {
        online = static_cast<int>(std::thread::hardware_concurrency());
    }
    return std::clamp(online, 1, 6);
}

RunResult RunFolderBatch(const std::string& sourceDir, const std::string& destinationDir,
                         const std::vector<ReplacementRule>& rules, const BatchOptions& options,
                         IProgressSink* progress, IBatchObserver* observer, Failure* failure) {
    Failure why;
    RunResult result = RunFailed;
    try {
        // A worker's lines go to the text of the file it works on, and so do those of this
        // thread while it works on a file; the lines of a file reach this thread's sink once
        // it is done.
        CBatchRun run(sourceDir, destinationDir, rules, options, CurrentLogSink(), progress,
                      observer);
        result = run.Run();
        why = run.GetFailure();
    } catch (const std::bad_alloc&) {
        // The run's own lists: the files written so far stay written and logged.
        why = Failure::OutOfMemory(sourceDir);
        LogFileFailure(why);
    }
    if (failure != nullptr) {
        *failure = result == RunFailed ? why : Failure{};
    }
    return result;
}

namespace {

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
        LogPrintf("Source directory \"%s\" is not a directory!\n", sourceDir.c_str());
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
        LogPrintf("Destination directory \"%s\" could not be created!\n", destinationDir.c_str());
        return fail();
    }
    LogPrintf("Created directory \"%s\".\n", destinationDir.c_str());
    return true;
}

void LogBatchEnd(RunResult result, bool dryRun) {
    if (result == RunCancelled) {
        LogPrintf("\nAborted.\n");
    } else if (result != RunFailed && !dryRun) {
        LogPrintf("Operation completed successfully.\n");
    }
    if (dryRun) {
        LogPrintf("Dry run: nothing written.\n");
    }
}
