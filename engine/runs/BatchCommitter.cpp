#include "BatchCommitter.h"

#include "LogCapture.h"
#include "Paths.h"
#include "ShownName.h"

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr char kSkippedAgain[] = " skipped: already written by this run.\n";

} // namespace

std::string CBatchCommitter::TakeShown() {
    std::string shown;
    shown.swap(m_strShown);
    m_strCreated.clear();
    return shown;
}

bool CBatchCommitter::WrittenByThisRun(int folder, const std::string& name) const {
    // Before the first write, and under a folder that does not exist, nothing was written.
    if (m_written.empty() || folder < 0) {
        return false;
    }
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, 0) == 0 && m_written.count(IdentityOf(info)) != 0;
}

bool CBatchCommitter::WrittenAlready(const std::string& name, const BatchFileWork& work,
                                     bool unnamed) const {
    // Read in its turn, the file read is the one the name leads to. A file written ahead looks
    // at its destination only when it cannot take the name: a name that is free was not
    // written.
    const bool source = work.readInTurn && work.sourceKnown
                            ? m_written.count(work.source) != 0
                            : WrittenByThisRun(m_listing.source.Get(), name);
    return source || (!unnamed && WrittenByThisRun(m_listing.destination.Get(), name));
}

bool CBatchCommitter::EnsureFolders(const std::string& relative, std::string& text,
                                    Failure& failure, bool& missing) {
    // A dry run makes nothing: under a folder it would make, nothing exists, and no system
    // call needs to ask.
    missing = m_options.dryRun && m_listing.destinationMissing;
    // Files come folder by folder: the folder of the file before is seen to already.
    const size_t last = relative.rfind('/');
    if (last != std::string::npos && m_bLastFolderKnown &&
        relative.compare(0, last, m_strLastFolder) == 0 && m_strLastFolder.size() == last) {
        missing = m_bLastFolderMissing;
        return true;
    }
    for (size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
        const std::string folder = JoinPath(m_destinationDir, relative.substr(0, slash));
        if (m_folders.count(folder) != 0) {
            missing = m_missingFolders.count(folder) != 0;
            continue;
        }
        struct stat info {};
        if (missing || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            if (!m_options.dryRun && ::mkdir(folder.c_str(), 0777) != 0) {
                failure = Failure::System(folder, errno == EEXIST ? ENOTDIR : errno,
                                          Failure::Step::Create);
                const CLogCapture capture(text);
                LogPrintf("Destination directory \"%s\" could not be created!\n",
                          ShownName(folder).c_str());
                return false;
            }
            std::string line;
            {
                const CLogCapture capture(line);
                LogPrintf("Created directory \"%s\".\n", ShownName(folder).c_str());
            }
            text += line;
            m_strCreated += line;
            if (m_options.dryRun) {
                missing = true;
                m_missingFolders.insert(folder);
            }
        }
        m_folders.insert(folder);
    }
    if (last != std::string::npos) {
        m_strLastFolder.assign(relative, 0, last);
        m_bLastFolderKnown = true;
        m_bLastFolderMissing = missing;
    }
    return true;
}

RunResult CBatchCommitter::Commit(size_t index, BatchFileWork& work) {
    const std::string& name = m_listing.names[index];
    // A name can neither end its line nor move a terminal's cursor.
    const std::string shown = ShownName(name);
    const bool unnamed = !work.redo && work.unnamed.Written();
    if (WrittenAlready(name, work, unnamed)) {
        Show(shown + kSkippedAgain);
        return RunDone;
    }
    if (work.redo) {
        m_preparer.InTurn(index, work, m_rewriter);
    }
    if (work.result == RunCancelled) {
        // Nothing of a file that is not written: the log names exactly the files written.
        return RunCancelled;
    }
    if (work.result == RunFailed) {
        Show(shown + work.log);
        return RunFailed;
    }
    if (work.result == RunDone && m_options.onlyModified) {
        Show(shown + " skipped.\n");
        return RunDone;
    }
    std::string folders;
    bool missing = false;
    if (!EnsureFolders(name, folders, work.failure, missing)) {
        Show(folders);
        return RunFailed;
    }
    if (m_options.dryRun) {
        // What the real run would write over, so that a later name leading there is passed
        // over as it would be.
        FileIdentity identity;
        if (!missing && IdentifyFile(JoinPath(m_destinationDir, name), identity)) {
            m_written.insert(identity);
        }
        Show(folders + shown + work.log + (work.result == RunDone ? " copied.\n" : ""));
        return work.result;
    }
    return Write(index, work, unnamed, folders);
}

RunResult CBatchCommitter::Write(size_t index, BatchFileWork& work, bool unnamed,
                                 const std::string& folders) {
    const std::string& name = m_listing.names[index];
    const std::string shown = ShownName(name);
    const std::string copied = work.result == RunDone ? " copied.\n" : "";
    FileIdentity identity;
    if (work.unnamed.Written()) {
        m_naming.Hold();
        if (work.unnamed.Name(m_listing.destination.Get(), name, identity)) {
            m_written.insert(identity);
            Show(folders + shown + work.log + copied);
            return work.result;
        }
        m_naming.Release();
        if (unnamed && WrittenByThisRun(m_listing.destination.Get(), name)) {
            Show(folders + shown + kSkippedAgain);
            return RunDone;
        }
    }
    if (!work.Held()) {
        // Written ahead but not to be named there: rebuilt again, for the write that follows
        // every rule of a replacement.
        m_preparer.InTurn(index, work, m_rewriter);
        if (work.result == RunFailed || work.result == RunCancelled) {
            Show(work.result == RunFailed ? folders + shown + work.log : folders);
            return work.result;
        }
    }
    const std::vector<iovec> vectors = PieceVectors(work.pieces, *work.input, *work.references);
    if (!WriteWholeFile(JoinPath(m_destinationDir, name), vectors.data(), vectors.size(),
                        work.failure, &identity, &m_naming)) {
        std::string line;
        {
            const CLogCapture capture(line);
            LogFileFailure(work.failure);
        }
        Show(folders + shown + work.log + line);
        return RunFailed;
    }
    m_written.insert(identity);
    Show(folders + shown + work.log + copied);
    return work.result;
}
