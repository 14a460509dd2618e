#pragma once

#include "ByteBuffer.h"
#include "Failure.h"
#include "FileIo.h"
#include "NifHeader.h"
#include "ProgressSink.h"
#include "ReplacementRule.h"
#include "RunResult.h"
#include "TextureRef.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/uio.h>
#include <vector>

// A part of a rebuilt file: size bytes at offset in the input, or in the new references.
struct RewritePiece {
    bool fromInput;
    uint32_t offset;
    uint32_t size;
};

// The pieces as the system's write calls take them, over the buffers they point into.
std::vector<iovec> PieceVectors(const std::vector<RewritePiece>& pieces, const CByteBuffer& input,
                                const CByteBuffer& references);

// How a scan of a whole buffer for its texture references ended.
enum class TextureScanEnd {
    // No extension is left after the last reference; also a stop at one of the scanner's
    // ticks, which the caller's next report sees again.
    Complete,
    InvalidField, // at an extension whose length field is not valid: the rest is not searched
    PastEnd,      // at a reference whose string runs past the end of the buffer
    Cancelled     // a progress report after a reference answered false
};

// The engine object: one per run, reporting to the sink given at construction.
class CNifRewriter {
public:
    explicit CNifRewriter(IProgressSink* progress);
    CNifRewriter(const CNifRewriter&) = delete;
    CNifRewriter& operator=(const CNifRewriter&) = delete;

    // The pause after each rewritten reference lets a window that pumps its events at every
    // report stay smooth; a command-line run sets it to zero.
    void SetReferencePause(std::chrono::milliseconds pause) { m_referencePause = pause; }

    bool ReportProgress(int32_t current, int32_t total, float fraction);
    // The file index and count that the reports of a folder run carry.
    void SetFileCounters(int32_t current, int32_t total) {
        m_current = current;
        m_total = total;
    }

    // Finds the next texture reference from pos on. Returns its length with pos at its length
    // field, ScanEnd or ScanCancelled. A reported field never lies before pos and its string
    // always reaches past the extension that led to it, so a walk that resumes after the string
    // always moves forward.
    int32_t FindNextTexture(uint32_t& pos, const CByteBuffer& buffer);

    // Rebuilds input into output with every texture path passed through the rules; in a file
    // whose header has a block-size table or a string table, the fields that depend on the
    // changed lengths are written anew. Returns null when a report after a reference stopped
    // the rebuild (outcome RunCancelled), or with outcome RunFailed and nothing logged when
    // the output could not be held in memory or the file was refused (HeaderRefused): a length
    // change that its header cannot be kept valid for. A stop at a scanner tick or at the
    // closing report returns the output with RunCancelled.
    CByteBuffer* RewriteBuffer(const CByteBuffer& input, CByteBuffer& output,
                               const std::vector<ReplacementRule>& rules, RunResult& outcome);
    // The same rebuild as pieces to be written in turn, without copying input: spans of input
    // and, between them, the new references and the header fields written anew, whose bytes
    // are held in references. Same outcomes and log lines; false where RewriteBuffer returns
    // null.
    bool RewritePieces(const CByteBuffer& input, CByteBuffer& references,
                       std::vector<RewritePiece>& pieces, const std::vector<ReplacementRule>& rules,
                       RunResult& outcome);

    // After a rebuild that ended with RunFailed: true when the file was refused for its
    // header, false when memory ran out.
    bool HeaderRefused() const { return !m_strHeaderProblem.empty(); }
    // Logs why the last rebuild failed for path, the header's refusal or the memory line, and
    // gives the failure.
    void LogRebuildFailure(const std::string& path, Failure& failure) const;

    // The run operations never throw: memory that runs out fails the file or run with a log line
    // that says so, and nothing is written for it. failure, when given, receives why a run
    // failed (which file, what was wrong); it is empty after a run that did not fail.
    RunResult ProcessFile(const std::string& source, const std::string& destination,
                          const std::vector<ReplacementRule>& rules, bool onlyModified,
                          Failure* failure = nullptr);
    // The folder batch with one job over the files directly in sourceDir, reporting to this
    // object's sink. Each file is rewritten at most once: a name that leads to a file the run
    // has already written (a link to it, or the destination of a link) is logged and passed
    // over.
    RunResult ProcessFolder(const std::string& sourceDir, const std::string& destinationDir,
                            const std::vector<ReplacementRule>& rules, bool onlyModified);

    // Appends every texture reference of the file to table, in file order, each with the
    // block it lies in.
    RunResult ListTextures(std::string path, std::vector<TextureRef>& table,
                           Failure* failure = nullptr);
    // The walk ListTextures makes over a file's bytes: appends every reference of buffer to
    // table in file order, reporting the position after each. stop receives the offset where
    // the walk ended (the length field of a string past the end, or where the search went on).
    TextureScanEnd ScanTextures(const CByteBuffer& buffer, std::vector<TextureRef>& table,
                                uint32_t& stop);
    // Writes source to destination with each listed reference replaced by its entry's path,
    // keeping the header's tables true as the rule rebuild does; a refused file is logged as
    // such and not written.
    RunResult ReplaceTextures(const std::string& source, const std::string& destination,
                              const std::vector<TextureRef>& table, Failure* failure = nullptr);

private:
    bool ReportPosition(uint64_t position, uint32_t length);
    // The rebuild, giving each kept span of input (from, to) and each new reference path to
    // the callers' sinks in file order, and leaving in m_patches the header fields the callers
    // must write anew (they lie before every string whose length changed, so at the same
    // offset in the output as in the input); false when a sink failed, the file was refused
    // or a report stopped it.
    template <typename Span, typename Reference>
    bool Rebuild(const CByteBuffer& input, const std::vector<ReplacementRule>& rules,
                 RunResult& outcome, const Span& span, const Reference& reference);
    // The opening of a single-file run: logs and reports reading, reads the whole file, then
    // logs and reports the phase that follows. RunDone means go on.
    RunResult ReadForSingleRun(const std::string& path, CByteBuffer& buffer, const char* phaseLine);
    RunResult ProcessFileInMemory(const std::string& source, const std::string& destination,
                                  const std::vector<ReplacementRule>& rules, bool onlyModified);
    RunResult ListTexturesInMemory(const std::string& path, std::vector<TextureRef>& table);
    RunResult ReplaceTexturesInMemory(const std::string& source, const std::string& destination,
                                      const std::vector<TextureRef>& table);
    // Writes the pieces to destination; false, logged, with m_failure saying why.
    bool WriteOutput(const std::string& destination, const std::vector<RewritePiece>& pieces,
                     const CByteBuffer& input, const CByteBuffer& references);

    CByteBuffer m_input{4096};  // the file in work of a folder run
    CByteBuffer m_output{4096}; // its rebuilt bytes
    IProgressSink* m_pProgress;
    int32_t m_current = 0; // file index in a folder run
    int32_t m_total = 1;   // file count in a folder run
    std::chrono::milliseconds m_referencePause{1};
    std::vector<NifFieldPatch> m_patches; // the header fields of the last rebuild
    std::string m_strHeaderProblem;       // why the last rebuild was refused, or empty
    Failure m_failure;                    // why the last run failed
};
