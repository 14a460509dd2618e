#pragma once

#include "Failure.h"
#include "FileDescriptor.h"

#include <string>
#include <vector>

// The files of a folder batch and its two folders, opened once: each file's name is looked up
// from them, not from the root.
struct BatchListing {
    std::vector<std::string> names; // relative to both folders, in byte order
    CFileDescriptor source;
    CFileDescriptor destination; // -1 when it does not exist (a dry run)
    // The destination does not exist: it has no files, and none of its sub-folders exists.
    bool destinationMissing = false;
};

// Lists the *.nif files of sourceDir (with recursive, those of every sub-folder too, but never
// of the destination inside it) and opens the two folders. False, logged, when there is no file
// or a folder cannot be listed; failure then says why where the system said why. The tree is
// walked with up to jobs threads.
bool ListBatch(const std::string& sourceDir, const std::string& destinationDir, bool recursive,
               int jobs, BatchListing& listing, Failure& failure);
