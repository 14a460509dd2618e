#pragma once

#include "FileProgress.h"
#include "Rebuild.h"
#include "ReplacementRule.h"
#include "RunResult.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The references of a file as the walk finds them, each path passed through the rules in list
// order. A reference that a rule matched is logged "  old => new", the first of the file after
// a line end of its own, which ends the line that named the file.
class CRuleSource final : public IReferenceSource {
public:
    // After each reference the position is reported, then the pause is made.
    CRuleSource(const CByteBuffer& input, const std::vector<ReplacementRule>& rules,
                const CFileProgress& progress, std::chrono::milliseconds pause);

    Step Next(uint32_t from, RebuildReference& reference) override;
    bool Accept(const RebuildReference& reference) override;

    // Whether a rule matched a reference taken so far.
    bool Matched() const { return m_matched; }

private:
    const CByteBuffer& m_input;
    const std::vector<ReplacementRule>& m_rules;
    const CFileProgress& m_progress;
    std::chrono::milliseconds m_pause;
    std::string m_oldPath;
    std::string m_newPath;
    std::string m_applied;
    bool m_referenceMatched = false; // the reference in hand
    bool m_matched = false;
    bool m_lineLogged = false;
};

// The rule rebuild of one file after another, as a folder run makes it: the file index and
// count its reports carry, and the pause after each reference.
class CRuleRewrite {
public:
    explicit CRuleRewrite(IProgressSink* progress) : m_progress(progress) {}

    // The pause after each rewritten reference lets a window that handles its events at every
    // report stay smooth; a command-line run sets it to zero.
    void SetReferencePause(std::chrono::milliseconds pause) { m_referencePause = pause; }
    void SetFileCounters(int32_t current, int32_t total) {
        m_progress.SetFileCounters(current, total);
    }

    // Rebuilds input with every texture path passed through the rules, as pieces whose new
    // bytes are held in references, and reports 1.0 at the end. outcome: RunChanged when a rule
    // matched, else RunDone; RunCancelled after a stop; RunFailed when the file was refused or
    // memory ran out (LogRebuildFailure says which). False when the pieces are abandoned: a
    // failure, or a report after a reference that answered false; a stop at a tick of the
    // search or at the closing report keeps them, with RunCancelled.
    bool RewritePieces(const CByteBuffer& input, CByteBuffer& references,
                       std::vector<RewritePiece>& pieces, const std::vector<ReplacementRule>& rules,
                       RunResult& outcome);

    // Logs why the last rebuild failed for the file at path, and returns that failure.
    Failure LogRebuildFailure(const std::string& path) const;

private:
    CFileProgress m_progress;
    std::chrono::milliseconds m_referencePause{1};
    RebuildResult m_last;
};
