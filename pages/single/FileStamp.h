#pragma once

#include <cstdint>
#include <string>

// What tells one version of a file from another: which file it is (device and inode), its
// size and its modification time. Two stamps are equal only when both files could be examined.
struct FileStamp {
    bool valid = false;    // the file could be examined
    uint64_t device = 0;   // device of the file system holding it
    uint64_t inode = 0;    // the file itself on that device
    int64_t size = 0;      // size in bytes
    int64_t mtimeSec = 0;  // last modification, seconds part
    int64_t mtimeNsec = 0; // last modification, nanoseconds part

    // The stamp of the file path names, links followed; invalid when it cannot be examined.
    static FileStamp Of(const std::string& path);

    // Both name the same file, whatever its content.
    bool SameFile(const FileStamp& other) const {
        return valid && other.valid && device == other.device && inode == other.inode;
    }
    // The same file, unchanged.
    bool operator==(const FileStamp& other) const {
        return SameFile(other) && size == other.size && mtimeSec == other.mtimeSec &&
               mtimeNsec == other.mtimeNsec;
    }
};
