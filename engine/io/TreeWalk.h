#pragma once

#include "FileIo.h"

#include <string>
#include <string_view>
#include <vector>

enum class TreeListing {
    Listed,    // at least one file
    Empty,     // no file listed anywhere in the tree
    Unreadable // a folder could not be listed; the failure names it
};

// Lists the *.nif entries (names matched without regard to case) of root and of all its
// sub-folders as paths relative to root, joined with '/', sorted in byte order of those paths.
// Folders are entered, not listed; root itself may be a link to a folder, but the links to
// folders below it are neither followed (so no loop) nor listed. The folder skip, when given (a
// destination inside root), is never entered.
TreeListing ListNifTree(const std::string& root, const FileIdentity* skip,
                        std::vector<std::string>& paths, Failure& failure);

// The same walk for the entries whose name keep accepts (every entry that is no folder, when
// keep is null); Empty when there is none. With passedOver, a sub-folder that cannot be listed
// is noted there (in byte order of the folders' paths) and the walk goes on without it.
TreeListing ListFileTree(const std::string& root, const FileIdentity* skip,
                         bool (*keep)(std::string_view name), std::vector<std::string>& paths,
                         Failure& failure, std::vector<Failure>* passedOver = nullptr);
