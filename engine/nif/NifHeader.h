#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The parts of a NIF header that depend on the lengths of the file's strings. Files from
// 20.1.0.1 on keep a string table with the length of its longest string, and from 20.2.0.5 on
// the size of every block; nothing else of the file is read.

inline constexpr uint32_t kNifStringTableVersion = 0x14010001; // 20.1.0.1
inline constexpr uint32_t kNifBlockSizeVersion = 0x14020005;   // 20.2.0.5

// One entry of the header's string table: its length field's position and its length.
struct NifString {
    uint32_t offset = 0;
    uint32_t length = 0;
};

struct NifHeader {
    enum class State {
        NoTables,   // not a NIF header, or a little-endian file before 20.1.0.1
        Tables,     // the tables below were read and lie inside the file
        Unkeepable, // a length change cannot be kept valid; problem says why
    };
    State state = State::NoTables;
    std::string problem; // for Unkeepable, in the log's words ("the file is big-endian")
    uint32_t version = 0;
    uint32_t maxStringLengthOffset = 0; // the Max String Length field
    uint32_t maxStringLength = 0;
    std::vector<NifString> strings; // the string table, in file order
    bool hasBlockSizes = false;     // 20.2.0.5 and later
    uint32_t blockSizesOffset = 0;  // Block Size[0]; Block Size[i] lies 4 * i bytes after it
    std::vector<uint32_t> blockSizes;
    std::vector<uint64_t> blockEnds; // where each block ends, from the start of the file
    uint32_t blocksOffset = 0;       // the header's end, where block 0 starts
};

// Reads the header at the start of the size bytes of data.
NifHeader ReadNifHeader(const uint8_t* data, size_t size);

// Where the byteCount bytes from offset on lie in a file whose header has the tables.
struct NifPlace {
    enum class Kind {
        Elsewhere,    // not wholly inside one string of the table or one block
        HeaderString, // exactly one entry of the string table: index
        Block,        // wholly inside block index
        AfterHeader,  // after the header of a file without block sizes
    };
    Kind kind = Kind::Elsewhere;
    size_t index = 0;
};

NifPlace LocateInNif(const NifHeader& header, uint32_t offset, uint64_t byteCount);

// A header field to write anew: the u32 at offset becomes value.
struct NifFieldPatch {
    uint32_t offset;
    uint32_t value;
};
