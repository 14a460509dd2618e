#pragma once

#include "BatchListing.h"
#include "BatchOptions.h"
#include "BatchPreparer.h"
#include "BatchWork.h"
#include "FileIo.h"
#include "RuleRewrite.h"
#include "SignalHold.h"

#include <cstddef>
#include <set>
#include <string>

// Writes the files of a folder batch in their order, on the one ordering thread: names what a
// worker wrote ahead, writes the rest through the safe writer, each file at most once, and
// keeps the lines each file shows until the run logs them.
class CBatchCommitter {
public:
    CBatchCommitter(const std::string& destinationDir, const BatchListing& listing,
                    const BatchOptions& options, CBatchPreparer& preparer, CRuleRewrite& rewriter)
        : m_destinationDir(destinationDir), m_listing(listing), m_options(options),
          m_preparer(preparer), m_rewriter(rewriter) {}

    // Writes, copies or skips file index, or fails it (work.failure says why); its lines are
    // kept for TakeShown.
    RunResult Commit(size_t index, BatchFileWork& work);
    // The file is done once more from the start: what it showed goes, the folders made for it
    // stay made and shown.
    void Restart() { m_strShown = m_strCreated; }
    // Adds text to the lines of the file in work.
    void Show(const std::string& text) { m_strShown += text; }
    // The lines of the file in work, handed over; the next file starts afresh.
    std::string TakeShown();
    // Held from the naming of the file whose turn it is to the logging of its lines, so that a
    // stop signal comes before both or after both.
    CSignalHold& Naming() { return m_naming; }

private:
    // Whether the file's name leads to a file this run has written already, in the source or
    // in the destination: rewriting it would apply the rules twice, or overwrite the output of
    // another name.
    bool WrittenAlready(const std::string& name, const BatchFileWork& work, bool unnamed) const;
    // Whether name, under the folder open as folder, leads to a file this run has written.
    bool WrittenByThisRun(int folder, const std::string& name) const;
    // Makes the destination's folders on the way to relative, with their lines in text;
    // missing says that relative's folder does not exist (a dry run, which makes none).
    bool EnsureFolders(const std::string& relative, std::string& text, Failure& failure,
                       bool& missing);
    // Gives the file its name in the destination, or writes it there.
    RunResult Write(size_t index, BatchFileWork& work, bool unnamed, const std::string& folders);

    const std::string& m_destinationDir;
    const BatchListing& m_listing;
    const BatchOptions& m_options;
    CBatchPreparer& m_preparer;
    CRuleRewrite& m_rewriter;

    std::set<FileIdentity> m_written;
    std::set<std::string> m_folders; // destination folders known to exist (or, dry, to be made)
    std::set<std::string> m_missingFolders; // of those, dry, the ones to be made
    std::string m_strLastFolder;            // of the last file, relative, seen to
    bool m_bLastFolderKnown = false;
    bool m_bLastFolderMissing = false;
    // The lines of the file whose turn it is, and the folders created for it on the way.
    std::string m_strShown;
    std::string m_strCreated;
    CSignalHold m_naming;
};
