#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A stretch of an archive's data that one file, or one part of a file, is read from.
struct DataBlock {
    uint64_t offset = 0; // in the archive
    uint32_t stored = 0; // bytes there
    uint32_t owner = 0;  // the caller's number for the file or part
};

// Packers store identical files once, so several names may share one stretch of data; stretches
// never overlap otherwise. A stretch shared by many names is unpacked again for each, so what
// sharing adds is bounded as a whole archive is: by the archive's size times the best ratio a
// codec reaches. False with the reason when two blocks overlap without being the same stretch,
// or when the bytes the shared blocks unpack to beyond their first reading (unpackedOf gives a
// block's unpacked size) pass that bound. Blocks of no bytes, and blocks that run past the
// archive's size (their files fail when read), are left out; blocks is reordered.
bool CheckSharedData(std::vector<DataBlock>& blocks, uint64_t archiveSize,
                     const std::function<uint64_t(uint32_t owner)>& unpackedOf,
                     std::string& reason);
