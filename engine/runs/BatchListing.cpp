/*
 * Gathers the names a batch works through, then opens both folders so later lookups can start from
 * their descriptors. Listing comes first, and when it fails neither folder is opened.
 */
#include "BatchListing.h"

#include "FileIo.h"
#include "Log.h"
#include "Paths.h"
#include "ShownName.h"
#include "TreeWalk.h"

#include <cerrno>
#include <fcntl.h>

namespace {

bool ListNames(const std::string& sourceDir, const std::string& destinationDir, bool recursive,
               int jobs, std::vector<std::string>& names, Failure& failure) {
    if (!recursive) {
        if (!ListNifFiles(sourceDir, names, &failure)) {
            LogPrintf("No input files found.\n");
            return false;
        }
        return true;
    }
    // The destination is told apart by file identity, not by path text; when it cannot be
    // identified, the walk gets null and leaves no folder out.
    FileIdentity destination;
    const bool skip = IdentifyFile(destinationDir, destination);
    switch (ListNifTree(sourceDir, skip ? &destination : nullptr, names, failure, jobs)) {
    case TreeListing::Listed:
        return true;
    case TreeListing::Empty:
        LogPrintf("No input files found.\n");
        return false;
    case TreeListing::Unreadable:
        LogPrintf("Could not read directory \"%s\"!\n", ShownName(failure.path).c_str());
        return false;
    }
    return false;
}

} // namespace

bool ListBatch(const std::string& sourceDir, const std::string& destinationDir, bool recursive,
               int jobs, BatchListing& listing, Failure& failure) {
    if (!ListNames(sourceDir, destinationDir, recursive, jobs, listing.names, failure)) {
        return false;
    }
    listing.source.Reset(::open(sourceDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    listing.destination.Reset(::open(destinationDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Tests the errno of the open just above, so nothing that sets errno may come between. Another
    // error, such as EACCES, leaves the flag false though the descriptor is negative.
    listing.destinationMissing = listing.destination.Get() < 0 && errno == ENOENT;
    return true;
}
