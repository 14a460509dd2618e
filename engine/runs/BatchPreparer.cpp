#include "BatchPreparer.h"

#include "FileCalls.h"
#include "LogCapture.h"
#include "Paths.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

void CBatchPreparer::Ahead(size_t index, BatchFileWork& work, CRuleRewrite& rewriter) {
    work.redo = true;
    CFileDescriptor file(::openat(m_listing.source.Get(), m_listing.names[index].c_str(),
                                  O_RDONLY | O_NONBLOCK | O_CLOEXEC));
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
    if (!m_pool.Reserve(index, need)) {
        return;
    }
    work.reserved = need;
    work.TakeBuffers();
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
    // replaced by the ordering thread, which keeps its owner and mode and follows a link.
    std::string folder;
    if (toWrite && UnnamedFolder(index, folder) && (index == m_pool.Turn() || RoomAhead(size))) {
        std::vector<iovec> vectors = PieceVectors(work.pieces, input, *work.references);
        work.unnamed.Write(m_listing.destination.Get(), folder, vectors.data(), vectors.size());
    }
    uint64_t kept = 0;
    if (toWrite && !work.unnamed.Written()) {
        kept = static_cast<uint64_t>(input.GetCapacity()) + work.references->GetCapacity();
    } else {
        work.GiveBack();
    }
    m_pool.Release(work.reserved - std::min(kept, work.reserved));
    work.reserved = std::min(kept, work.reserved);
}

void CBatchPreparer::InTurn(size_t index, BatchFileWork& work, CRuleRewrite& rewriter) {
    const std::string source = JoinPath(m_sourceDir, m_listing.names[index]);
    work.log.clear();
    work.redo = false;
    const CLogCapture capture(work.log);
    work.TakeBuffers();
    if (!ReadWholeFile(source, *work.input, work.failure)) {
        LogFileFailure(work.failure);
        work.result = RunFailed;
        work.GiveBack();
        return;
    }
    RunResult outcome = RunDone;
    rewriter.RewritePieces(*work.input, *work.references, work.pieces, m_rules, outcome);
    if (outcome == RunFailed) {
        work.failure = rewriter.LogRebuildFailure(source);
        work.GiveBack();
    }
    work.result = outcome;
}

bool CBatchPreparer::UnnamedFolder(size_t index, std::string& folder) {
    const std::string& name = m_listing.names[index];
    const std::string parent = ParentFolder(name);
    const std::string entry = name.substr(name.rfind('/') + 1);
    bool folderExists = false;
    if (m_destination.Has(parent, entry, folderExists)) {
        return false;
    }
    // A sub-folder that does not exist yet is made when the file's turn comes; the file is
    // written in the destination folder meanwhile and named into it then.
    folder = folderExists ? parent : ".";
    return true;
}

bool CBatchPreparer::RoomAhead(uint64_t size) const {
    struct statvfs space {};
    if (::fstatvfs(m_listing.destination.Get(), &space) != 0) {
        return true;
    }
    const uint64_t free = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
    return free >= 4 * size + (16u << 20);
}
