/*
 * Rewrites, lists or replaces the texture paths of one file, and hands folder runs to the batch. A
 * file operation reads its source whole, walks or rebuilds it in memory, and goes on to write the
 * destination only after that, so a stop or failure before the write leaves the destination
 * untouched. ProcessFile, ListTextures and ReplaceTextures each wrap an InMemory counterpart that
 * does the work, and they share m_failure as the place for the reason. ProcessFile also reuses
 * m_input and m_references from call to call, so one object serves one operation at a time.
 */
#include "NifRewriter.h"

#include "FileIo.h"
#include "FolderBatch.h"
#include "Log.h"
#include "Rebuild.h"
#include "RunEntry.h"
#include "TableSource.h"

#include <new>

namespace {

// Runs one operation, which leaves why it failed in why (CatchingMemory); failure, when given,
// receives why.
template <typename Operation>
RunResult FailingOnMemory(const std::string& path, Failure& why, Failure* failure, Operation run) {
    // Cleared first, since why is the object's own m_failure and would otherwise still hold the
    // reason of an earlier run.
    why = {};
    const RunResult result = CatchingMemory(path, why, run);
    // Copied after CatchingMemory returns, so that a failure for lack of memory reaches the caller
    // too.
    if (failure != nullptr) {
        *failure = why;
    }
    return result;
}

} // namespace

CNifRewriter::CNifRewriter(IProgressSink* progress)
    : m_pProgress(progress), m_progress(progress), m_rewrite(progress) {}

void CNifRewriter::SetReferencePause(std::chrono::milliseconds pause) {
    // Kept twice: m_rewrite applies its copy to the rewrites this object makes, while
    // ProcessFolder hands m_referencePause to the batch, which is not given m_rewrite.
    m_referencePause = pause;
    m_rewrite.SetReferencePause(pause);
}

int32_t CNifRewriter::FindNextTexture(uint32_t& pos, const CByteBuffer& buffer) {
    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // progress argument.
    return ::FindNextTexture(pos, buffer, m_progress);
}

CByteBuffer* CNifRewriter::RewriteBuffer(const CByteBuffer& input, CByteBuffer& output,
                                         const std::vector<ReplacementRule>& rules,
                                         RunResult& outcome) {
    // The pieces are put together from input and references, so both have to live until
    // GatherPieces has filled output.
    CByteBuffer references(4096);
    std::vector<RewritePiece> pieces;
    if (!m_rewrite.RewritePieces(input, references, pieces, rules, outcome)) {
        return nullptr;
    }
    if (!GatherPieces(pieces, input, references, output)) {
        outcome = RunFailed;
        return nullptr;
    }
    return &output;
}

RunResult CNifRewriter::ProcessFile(const std::string& source, const std::string& destination,
                                    const std::vector<ReplacementRule>& rules, bool onlyModified,
                                    Failure* failure) {
    return FailingOnMemory(source, m_failure, failure, [&] {
        return ProcessFileInMemory(source, destination, rules, onlyModified);
    });
}

RunResult CNifRewriter::ProcessFileInMemory(const std::string& source,
                                            const std::string& destination,
                                            const std::vector<ReplacementRule>& rules,
                                            bool onlyModified) {
    if (!ReadWholeFile(source, m_input, m_failure)) {
        LogFileFailure(m_failure);
        return RunFailed;
    }
    // The file goes out in pieces from the input and the new references: no rebuilt copy.
    RunResult outcome = RunDone;
    std::vector<RewritePiece> pieces;
    // The returned bool is passed over because outcome alone decides here: a stop writes nothing,
    // even where the pieces could still be used.
    m_rewrite.RewritePieces(m_input, m_references, pieces, rules, outcome);
    if (outcome == RunFailed) {
        m_failure = m_rewrite.LogRebuildFailure(source);
        return RunFailed;
    }
    // With onlyModified a file that ends in RunDone is left unwritten; without it the same file
    // still goes to destination. Any other outcome that gets this far is written either way.
    if (outcome == RunCancelled || (outcome == RunDone && onlyModified)) {
        return outcome;
    }
    return WriteOutput(destination, pieces, m_input, m_references) ? outcome : RunFailed;
}

bool CNifRewriter::WriteOutput(const std::string& destination,
                               const std::vector<RewritePiece>& pieces, const CByteBuffer& input,
                               const CByteBuffer& references) {
    // The vectors refer to the bytes of input and references without copying them, so neither
    // buffer may change or go away before the write returns.
    const std::vector<iovec> vectors = PieceVectors(pieces, input, references);
    if (!WriteWholeFile(destination, vectors.data(), vectors.size(), m_failure)) {
        LogFileFailure(m_failure);
        return false;
    }
    return true;
}

RunResult CNifRewriter::ProcessFolder(const std::string& sourceDir,
                                      const std::string& destinationDir,
                                      const std::vector<ReplacementRule>& rules,
                                      bool onlyModified) {
    // The batch gets the raw sink, not m_progress, whose reports are fixed to file 0 of 1 and
    // would be wrong for a folder of many files.
    BatchOptions options;
    options.onlyModified = onlyModified;
    options.referencePause = m_referencePause;
    return RunFolderBatch(sourceDir, destinationDir, rules, options, m_pProgress);
}

RunResult CNifRewriter::ReadForSingleRun(const std::string& path, CByteBuffer& buffer,
                                         const char* phaseLine) {
    LogPrintf("Reading file.\n");
    if (!m_progress.Report(0.0f)) {
        return RunCancelled;
    }
    if (!ReadWholeFile(path, buffer, m_failure)) {
        LogFileFailure(m_failure);
        return RunFailed;
    }
    LogPrintf("%s", phaseLine);
    // A stop here comes after the buffer is filled, so a caller must go by the result and not by
    // what the buffer holds.
    return m_progress.Report(0.0f) ? RunDone : RunCancelled;
}

RunResult CNifRewriter::ListTextures(std::string path, std::vector<TextureRef>& table,
                                     Failure* failure) {
    return FailingOnMemory(path, m_failure, failure,
                           [&] { return ListTexturesInMemory(path, table); });
}

RunResult CNifRewriter::ListTexturesInMemory(const std::string& path,
                                             std::vector<TextureRef>& table) {
    CByteBuffer buffer(4096);
    if (const RunResult read = ReadForSingleRun(path, buffer, "Searching for textures.\n");
        read != RunDone) {
        return read;
    }
    uint32_t stop = 0;
    // An invalid length field ends the walk but not the run: what was listed before it stands and
    // the result is RunDone. A path running past the end fails the run, with stop giving the
    // offset for the message.
    switch (ScanTextures(buffer, table, stop)) {
    case TextureScanEnd::PastEnd:
        m_failure = Failure::Because(path, "the texture path at offset " + std::to_string(stop) +
                                               " runs past the end of the file");
        return RunFailed;
    case TextureScanEnd::Cancelled:
        return RunCancelled;
    case TextureScanEnd::Complete:
    case TextureScanEnd::InvalidField:
        break;
    }
    // A stop at this last report gives RunCancelled although table is already filled.
    return m_progress.Report(1.0f) ? RunDone : RunCancelled;
}

TextureScanEnd CNifRewriter::ScanTextures(const CByteBuffer& buffer, std::vector<TextureRef>& table,
                                          uint32_t& stop) {
    return ::ScanTextures(buffer, table, stop, m_progress);
}

RunResult CNifRewriter::ReplaceTextures(const std::string& source, const std::string& destination,
                                        const std::vector<TextureRef>& table, Failure* failure) {
    return FailingOnMemory(source, m_failure, failure,
                           [&] { return ReplaceTexturesInMemory(source, destination, table); });
}

RunResult CNifRewriter::ReplaceTexturesInMemory(const std::string& source,
                                                const std::string& destination,
                                                const std::vector<TextureRef>& table) {
    CByteBuffer input(4096);
    if (const RunResult read = ReadForSingleRun(source, input, "Replacing textures.\n");
        read != RunDone) {
        return read;
    }
    // The file goes out in pieces from the input and the new references: no rebuilt copy.
    CByteBuffer references(4096);
    std::vector<RewritePiece> pieces;
    // The source works on input and table and is given the progress, so a stop can end the rebuild
    // from inside it.
    CTableSource entries(input, table, m_progress);
    const RebuildResult rebuilt = RebuildPieces(input, entries, references, pieces);
    switch (rebuilt.end) {
    case RebuildEnd::Complete:
        break;
    case RebuildEnd::SearchStopped:
    case RebuildEnd::Stopped:
        return RunCancelled;
    case RebuildEnd::InvalidEntry:
    case RebuildEnd::HeaderRefused:
    case RebuildEnd::TooLarge:
    case RebuildEnd::OutOfMemory:
        m_failure = LogRebuildFailure(source, rebuilt);
        return RunFailed;
    }
    LogPrintf("Writing output.\n");
    // The last chance to stop: full progress is reported before the write, which then runs without
    // further reports from here.
    if (!m_progress.Report(1.0f)) {
        return RunCancelled;
    }
    return WriteOutput(destination, pieces, input, references) ? RunDone : RunFailed;
}
