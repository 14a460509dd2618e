#pragma once

#include "BatchListing.h"
#include "BatchOptions.h"
#include "BatchWork.h"
#include "DestinationListing.h"
#include "OrderedPool.h"
#include "ReplacementRule.h"
#include "RuleRewrite.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads and rebuilds the files of a folder batch: ahead of their turn on the workers (or in it
// on the ordering thread when no worker did), keeping their lines with the file, and once more
// in their turn when that failed, logged as a run with one job logs it.
class CBatchPreparer {
public:
    CBatchPreparer(const std::string& sourceDir, const BatchListing& listing,
                   const std::vector<ReplacementRule>& rules, const BatchOptions& options,
                   COrderedPool<BatchFileWork>& pool)
        : m_sourceDir(sourceDir), m_listing(listing), m_rules(rules), m_options(options),
          m_pool(pool), m_destination(listing.destination.Get()) {}

    // Reads and rebuilds file index within the memory budget, and writes a new file unnamed
    // where there is room to spare; logs nothing but the file's own lines. A failure leaves
    // the file to its turn (work.redo).
    void Ahead(size_t index, BatchFileWork& work, CRuleRewrite& rewriter);
    // Reads and rebuilds file index in its turn, logging a failure as a run with one job does.
    void InTurn(size_t index, BatchFileWork& work, CRuleRewrite& rewriter);

private:
    // Whether file index is new in the destination, and the folder (relative to it) where its
    // unnamed file is written: only a file that does not exist is written before its turn.
    bool UnnamedFolder(size_t index, std::string& folder);
    // Whether the destination's file system has room for a file of size bytes written ahead
    // of its turn, with plenty to spare for the files before it.
    bool RoomAhead(uint64_t size) const;

    const std::string& m_sourceDir;
    const BatchListing& m_listing;
    const std::vector<ReplacementRule>& m_rules;
    const BatchOptions& m_options;
    COrderedPool<BatchFileWork>& m_pool;
    CDestinationListing m_destination;
};
