#pragma once

#include <cstdint>
#include <string>

// One entry of a file's texture table.
struct TextureRef {
    std::string path;    // as listed from the file, or the new path to write in its place
    uint32_t offset = 0; // position of the path's 32-bit length field in the file
};
