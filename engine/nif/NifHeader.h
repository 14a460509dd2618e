#pragma once

#include "ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <span>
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

// Where some bytes of a file whose header has the tables lie.
struct NifPlace {
    enum class Kind {
        Elsewhere,    // not wholly inside one string of the table or one block
        HeaderString, // exactly one entry of the string table: index
        Block,        // wholly inside block index
        AfterHeader,  // after the header of a file without block sizes
    };
    Kind kind = Kind::Elsewhere;
    uint32_t index = 0;
};

// A header as read from the start of a file. The tables are not copied: an entry is read from
// the file's bytes when asked for, found through an index of every kIndexStride-th entry, so
// the header holds a small part of what its tables take in the file, however many entries they
// have. The bytes must outlive the header.
class CNifHeader {
public:
    enum class State {
        NoTables,   // not a NIF header, or a little-endian file before 20.1.0.1
        Tables,     // the tables were read and lie inside the file
        Unkeepable, // a length change cannot be kept valid; Problem() says why
    };

    // The index holds every kIndexStride-th entry: 0, kIndexStride, 2 * kIndexStride...
    static constexpr uint32_t kIndexStride = 64;

    static CNifHeader Read(std::span<const uint8_t> bytes);

    State GetState() const { return m_state; }
    // For Unkeepable, in the log's words ("the file is big-endian").
    const std::string& Problem() const { return m_problem; }
    uint32_t Version() const { return m_version; }

    uint32_t MaxStringLengthOffset() const { return m_maxStringLengthOffset; }
    uint32_t MaxStringLength() const { return m_maxStringLength; }
    uint32_t StringCount() const { return m_stringCount; }
    // Calls visit(entry) for every entry of the string table, in file order.
    template <typename Visit> void ForEachString(Visit visit) const;

    bool HasBlockSizes() const { return m_hasBlockSizes; } // 20.2.0.5 and later
    // Block Size[0]; Block Size[i] lies 4 * i bytes after it.
    uint32_t BlockSizesOffset() const { return m_blockSizesOffset; }
    uint32_t BlockCount() const { return m_hasBlockSizes ? m_blockCount : 0; }
    uint32_t BlockSize(uint32_t index) const;
    uint32_t BlocksOffset() const { return m_blocksOffset; } // the header's end: block 0

    // Where the byteCount bytes from offset on lie; Elsewhere unless the header has the tables.
    NifPlace Locate(uint32_t offset, uint64_t byteCount) const;

    // The bytes this header holds in memory for its tables.
    size_t HeldBytes() const;

private:
    void Refuse(std::string problem);
    void ReadTables(CByteCursor& in);
    bool StringIndexOf(uint32_t offset, uint64_t byteCount, uint32_t& index) const;

    std::span<const uint8_t> m_bytes;
    State m_state = State::NoTables;
    std::string m_problem;
    uint32_t m_version = 0;
    uint32_t m_maxStringLengthOffset = 0;
    uint32_t m_maxStringLength = 0;
    uint32_t m_stringCount = 0;
    std::vector<uint32_t> m_stringIndex; // offset of strings 0, kIndexStride, 2 * kIndexStride...
    bool m_hasBlockSizes = false;
    uint32_t m_blockSizesOffset = 0;
    uint32_t m_blockCount = 0;
    std::vector<uint64_t> m_blockIndex; // start of blocks 0, kIndexStride, 2 * kIndexStride...
    uint32_t m_blocksOffset = 0;
};

template <typename Visit> void CNifHeader::ForEachString(Visit visit) const {
    if (m_stringIndex.empty()) {
        return;
    }
    // The table was walked when it was read: every entry lies inside the bytes.
    CByteCursor in(m_bytes, m_stringIndex.front());
    for (uint32_t i = 0; i < m_stringCount; ++i) {
        NifString entry{static_cast<uint32_t>(in.Pos()), 0};
        in.U32(entry.length);
        in.Skip(entry.length);
        visit(entry);
    }
}
