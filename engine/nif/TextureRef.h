#pragma once

#include <cstdint>
#include <string>

// Where a listed reference lies, besides a block's index.
inline constexpr int64_t kBlockUnknown = -1; // no tables in the file, or not inside one block
inline constexpr int64_t kBlockHeader = -2;  // an entry of the header's string table

// One entry of a file's texture table.
struct TextureRef {
    std::string path;              // as listed from the file, or the new path to write in its place
    uint32_t offset = 0;           // position of the path's 32-bit length field in the file
    int64_t block = kBlockUnknown; // the block holding it, as listed; replacing ignores it
};
