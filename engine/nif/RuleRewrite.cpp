/*
 * Supplies the rebuild with the references found by scanning a file, each path run through the
 * rules, and translates how the rebuild ended into a run outcome. Next leaves the old path, the
 * new path and the match flag in members that Accept reads, so Accept must come after the Next
 * that found its reference and before another.
 */
#include "RuleRewrite.h"

#include "Log.h"
#include "TextureWalk.h"

#include <thread>

CRuleSource::CRuleSource(const CByteBuffer& input, const std::vector<ReplacementRule>& rules,
                         const CFileProgress& progress, std::chrono::milliseconds pause)
    : m_input(input), m_rules(rules), m_progress(progress), m_pause(pause) {}

IReferenceSource::Step CRuleSource::Next(uint32_t from, RebuildReference& reference) {
    uint32_t pos = from;
    // pos is moved from the search start to the found length field, while the result is the
    // string's length or a negative code.
    const int32_t found = FindNextTexture(pos, m_input, m_progress);
    if (found == ScanCancelled) {
        return Step::Stopped;
    }
    // A string that runs past the end ends the walk there, and the rest is kept as it is.
    if (found < 0 || !ReadTexturePath(pos, found, m_input, m_oldPath)) {
        return Step::End;
    }
    m_newPath = m_oldPath;
    m_referenceMatched = false;
    for (const ReplacementRule& rule : m_rules) {
        // Rules chain: with a to b and then b to c, "a.dds" becomes "c.dds". ApplyRule stands left
        // of the || so that it runs even after an earlier match; skipped, it would leave stale
        // text in m_applied for the swap.
        m_referenceMatched = ApplyRule(m_applied, m_newPath, rule) || m_referenceMatched;
        m_newPath.swap(m_applied);
    }
    // The new path is a view of m_newPath, good until the following Next overwrites it.
    reference = {pos, static_cast<uint32_t>(found), m_newPath};
    return Step::Found;
}

bool CRuleSource::Accept(const RebuildReference& reference) {
    if (m_referenceMatched) {
        m_matched = true;
        if (!m_lineLogged) {
            LogPrintf("\n");
            m_lineLogged = true;
        }
        LogTexturePrintf("  %s => %s\n", m_oldPath.c_str(), m_newPath.c_str());
    }
    const uint64_t next = static_cast<uint64_t>(reference.offset) + 4 + reference.oldLength;
    if (!m_progress.ReportPosition(next, m_input.GetLength())) {
        return false;
    }
    if (m_pause.count() > 0) {
        std::this_thread::sleep_for(m_pause);
    }
    return true;
}

bool CRuleRewrite::RewritePieces(const CByteBuffer& input, CByteBuffer& references,
                                 std::vector<RewritePiece>& pieces,
                                 const std::vector<ReplacementRule>& rules, RunResult& outcome) {
    // A new source for each file starts with its match and line flags clear.
    CRuleSource source(input, rules, m_progress, m_referencePause);
    m_last = RebuildPieces(input, source, references, pieces);
    outcome = source.Matched() ? RunChanged : RunDone;
    switch (m_last.end) {
    case RebuildEnd::Complete:
        // The pieces are whole by now, so a stop at this report changes the outcome but not the
        // return value.
        if (!m_progress.Report(1.0f)) {
            outcome = RunCancelled;
        }
        return true;
    case RebuildEnd::SearchStopped:
        outcome = RunCancelled;
        return true;
    case RebuildEnd::Stopped:
        outcome = RunCancelled;
        return false;
    case RebuildEnd::InvalidEntry:
    case RebuildEnd::HeaderRefused:
    case RebuildEnd::TooLarge:
    case RebuildEnd::OutOfMemory:
        break;
    }
    outcome = RunFailed;
    return false;
}

Failure CRuleRewrite::LogRebuildFailure(const std::string& path) const {
    // The :: is needed: without it the name would find this member instead of the free function.
    return ::LogRebuildFailure(path, m_last);
}
