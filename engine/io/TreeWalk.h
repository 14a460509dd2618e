#pragma once

#include "FileIo.h"
#include "PathList.h"

#include <string>
#include <string_view>
#include <vector>

enum class TreeListing {
    Listed,    // at least one file
    Empty,     // no file listed anywhere in the tree
    Unreadable // a folder could not be listed; the failure names it
};

// Lists the entries whose name keep accepts (every entry that is no folder, when keep is null)
// of root and of all its sub-folders as paths relative to root, joined with '/', appended to
// paths in byte order of those paths; Empty when there is none. Folders are entered, not listed;
// root itself may be a link to a folder, but the links to folders below it are neither followed
// (so no loop) nor listed. The folder skip, when given (a destination inside root), is never
// entered. Up to jobs threads list folders side by side; the result is the same with any number.
//
// A sub-folder that cannot be listed makes the walk Unreadable, the failure naming the first such
// folder in byte order of the folders' paths; with passedOver, it is noted there instead (all of
// them in that order) and the walk goes on without it. A root that cannot be listed is always
// Unreadable. Memory that runs out throws std::bad_alloc.
TreeListing ListFileTree(const std::string& root, const FileIdentity* skip,
                         bool (*keep)(std::string_view name), CPathList& paths, Failure& failure,
                         std::vector<Failure>* passedOver = nullptr, int jobs = 1);

// The same walk, each path a string of its own.
TreeListing ListFileTree(const std::string& root, const FileIdentity* skip,
                         bool (*keep)(std::string_view name), std::vector<std::string>& paths,
                         Failure& failure, std::vector<Failure>* passedOver = nullptr,
                         int jobs = 1);

// The walk for the *.nif entries (names matched without regard to case).
TreeListing ListNifTree(const std::string& root, const FileIdentity* skip,
                        std::vector<std::string>& paths, Failure& failure, int jobs = 1);
