#pragma once

#include "ByteBuffer.h"
#include "Failure.h"
#include "FileProgress.h"
#include "ProgressSink.h"
#include "ReplacementRule.h"
#include "RuleRewrite.h"
#include "RunResult.h"
#include "TextureRef.h"
#include "TextureWalk.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The engine object: one per run, reporting to the sink given at construction. Its operations
// are the entries of the single-file runs and of a folder run; the walk and the rebuild they
// make are the nif room's.
class CNifRewriter {
public:
    explicit CNifRewriter(IProgressSink* progress);
    CNifRewriter(const CNifRewriter&) = delete;
    CNifRewriter& operator=(const CNifRewriter&) = delete;

    // The pause after each rewritten reference lets a window that pumps its events at every
    // report stay smooth; a command-line run sets it to zero.
    void SetReferencePause(std::chrono::milliseconds pause);

    // Finds the next texture reference from pos on, as every walk over a file does (see
    // TextureWalk.h): its length with pos at its length field, ScanEnd or ScanCancelled.
    int32_t FindNextTexture(uint32_t& pos, const CByteBuffer& buffer);

    // The rule rebuild (RuleRewrite.h) put together into output. Returns null where the pieces
    // are abandoned (a report after a reference stopped it, outcome RunCancelled; or outcome
    // RunFailed, nothing logged), else output, also after a stop at a tick of the search or at
    // the closing report (outcome RunCancelled).
    CByteBuffer* RewriteBuffer(const CByteBuffer& input, CByteBuffer& output,
                               const std::vector<ReplacementRule>& rules, RunResult& outcome);

    // The run operations never throw: memory that runs out fails the file or run with a log line
    // that says so, and nothing is written for it.
    // failure, when given, receives why a run failed (which file, what was wrong, what the
    // system said), and is empty after any other.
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
    // The walk ListTextures makes over a file's bytes (see TextureWalk.h).
    TextureScanEnd ScanTextures(const CByteBuffer& buffer, std::vector<TextureRef>& table,
                                uint32_t& stop);
    // Writes source to destination with each listed reference replaced by its entry's path:
    // the rebuild of the rule runs, with the table's paths in place of the rules'. A refused
    // file is logged as such and not written.
    RunResult ReplaceTextures(const std::string& source, const std::string& destination,
                              const std::vector<TextureRef>& table, Failure* failure = nullptr);

private:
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

    CByteBuffer m_input{4096};      // the file in work of ProcessFile
    CByteBuffer m_references{4096}; // its new references
    IProgressSink* m_pProgress;
    CFileProgress m_progress; // the single-file runs' reports: file 0 of 1
    CRuleRewrite m_rewrite;
    std::chrono::milliseconds m_referencePause{1};
    Failure m_failure; // why the last run operation failed
};
