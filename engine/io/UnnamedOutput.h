#pragma once

#include "FileIo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/uio.h>

// A rebuilt file written in full to a file that has no name yet, in the destination's file
// system, so that a worker can write while another thread decides whether and when it takes
// its name. Until then nothing of it is visible, and it goes with its descriptor: a file that
// is never named, or a process that ends in any way, leaves nothing behind.
class CUnnamedOutput {
public:
    CUnnamedOutput() = default;
    ~CUnnamedOutput();
    CUnnamedOutput(const CUnnamedOutput&) = delete;
    CUnnamedOutput& operator=(const CUnnamedOutput&) = delete;

    // Writes the bytes, given as pieces written in turn (and used up on the way), to a new
    // unnamed file in the folder that path names, relative to the folder descriptor at (or
    // AT_FDCWD), with the mode a new file gets. False, leaving nothing, where the file system
    // has no unnamed files or a step fails.
    bool Write(int at, const std::string& folder, iovec* pieces, size_t count);
    bool Written() const { return m_fd >= 0; }

    // Gives the written file the name path (relative to at), which must not exist, in the same
    // file system. False when it cannot be named there (nothing is then left under the name);
    // the file itself is dropped either way.
    bool Name(int at, const std::string& path, FileIdentity& identity);

private:
    void Drop();

    int m_fd = -1;
    FileIdentity m_identity;
};
