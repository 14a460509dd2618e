#pragma once

#include <map>
#include <mutex>
#include <string>
#include <unordered_set>

// What the destination's folders held when a worker first looked into each: one listing per
// folder instead of a lookup of every name, which would wait on the folder that the ordering
// thread is adding names to. The first look at a folder, before any file is written there, also
// takes away the temporary names its killed writers left (PrepareFolderForWrites).
class CDestinationListing {
public:
    // destination: the destination folder, open, or -1 when it does not exist.
    explicit CDestinationListing(int destination) : m_destination(destination) {}

    // Whether entry was in folder (relative to the destination); folderExists says whether the
    // folder was there.
    bool Has(const std::string& folder, const std::string& entry, bool& folderExists);

private:
    struct Entries {
        bool exists = false;
        std::unordered_set<std::string> names;
    };

    int m_destination;
    std::mutex m_mutex;
    std::map<std::string, Entries> m_folders;
};
