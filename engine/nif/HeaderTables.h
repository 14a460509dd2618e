#pragma once

#include "NifHeader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A header field to write anew: the u32 at offset becomes value.
struct NifFieldPatch {
    uint32_t offset;
    uint32_t value;
};

// Keeps the tables of one file's header true while its references change length, one after
// the other in file order: the size of each block that holds a changed reference and the
// longest-string field when a string of the table changed. Only the changes are held, never an
// entry per block or string. The bytes must outlive it.
class CHeaderTables {
public:
    explicit CHeaderTables(std::span<const uint8_t> bytes) : m_header(CNifHeader::Read(bytes)) {}

    // Notes that the reference whose length field is at offset goes from oldLength to
    // newLength bytes; false, with Problem() saying why, when the file cannot stay valid.
    bool Note(uint32_t offset, uint32_t oldLength, size_t newLength);

    // The fields the noted changes alter, in file order; false, with Problem() saying why,
    // when a field cannot hold its new value.
    bool Patches(std::vector<NifFieldPatch>& patches);

    const std::string& Problem() const { return m_problem; }

    // The bytes held in memory for the header and the changes.
    size_t HeldBytes() const;

private:
    struct BlockGrowth {
        uint32_t block;
        int64_t bytes;
    };
    struct StringLength {
        uint32_t index;
        size_t length;
    };

    CNifHeader m_header;
    std::vector<BlockGrowth> m_blockGrowth;    // blocks whose size changes, in file order
    std::vector<StringLength> m_stringLengths; // strings of the table that change length
    std::string m_problem;
};
