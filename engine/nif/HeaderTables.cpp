/*
 * Collects the length changes of references through Note and turns them into header field patches
 * in Patches. Note has the header place each reference, then records a block's growth or a
 * string's new length. Patches adds those records to the old values, which it reads from the
 * header again, so it belongs after the last Note.
 */
#include "HeaderTables.h"

#include <algorithm>

bool CHeaderTables::Note(uint32_t offset, uint32_t oldLength, size_t newLength) {
    // An unchanged length passes even when the header is Unkeepable, as no field depends on the
    // text itself.
    if (newLength == oldLength || m_header.GetState() == CNifHeader::State::NoTables) {
        return true;
    }
    if (m_header.GetState() == CNifHeader::State::Unkeepable) {
        m_problem = m_header.Problem();
        return false;
    }
    // The 4 is the length field, which must lie in the same place as the text.
    const NifPlace place = m_header.Locate(offset, 4 + static_cast<uint64_t>(oldLength));
    switch (place.kind) {
    case NifPlace::Kind::HeaderString:
        m_stringLengths.push_back({place.index, newLength});
        return true;
    case NifPlace::Kind::Block: {
        const int64_t growth = static_cast<int64_t>(newLength) - static_cast<int64_t>(oldLength);
        // File order makes the references of one block neighbours, so the last entry is the only
        // one to compare: +5 and then -2 in block 7 leave one entry of +3. Out of order, a block
        // could get two patches, each with part of its growth.
        if (!m_blockGrowth.empty() && m_blockGrowth.back().block == place.index) {
            m_blockGrowth.back().bytes += growth;
        } else {
            m_blockGrowth.push_back({place.index, growth});
        }
        return true;
    }
    case NifPlace::Kind::AfterHeader:
        return true;
    case NifPlace::Kind::Elsewhere:
        break;
    }
    m_problem = "the texture path at offset " + std::to_string(offset) +
                " does not lie wholly inside one block or the header's string table";
    return false;
}

// On false, patches may already hold the fields of earlier blocks.
bool CHeaderTables::Patches(std::vector<NifFieldPatch>& patches) {
    for (const BlockGrowth& growth : m_blockGrowth) {
        if (growth.bytes == 0) {
            continue;
        }
        const int64_t size = m_header.BlockSize(growth.block) + growth.bytes;
        if (size > UINT32_MAX) {
            m_problem = "block " + std::to_string(growth.block) + " would outgrow its size field";
            return false;
        }
        patches.push_back(
            {m_header.BlockSizesOffset() + 4 * growth.block, static_cast<uint32_t>(size)});
    }
    if (!m_stringLengths.empty()) {
        // Never lowered: a stale value that is too high does no harm.
        size_t longest = m_header.MaxStringLength();
        // The changes are in table order like the strings, so one pass pairs them.
        auto changed = m_stringLengths.begin();
        uint32_t index = 0;
        m_header.ForEachString([&](const NifString& entry) {
            size_t length = entry.length;
            if (changed != m_stringLengths.end() && changed->index == index) {
                length = changed->length;
                ++changed;
            }
            longest = std::max(longest, length);
            ++index;
        });
        if (longest > UINT32_MAX) {
            m_problem = "a string of the header's table would outgrow its length field";
            return false;
        }
        if (longest != m_header.MaxStringLength()) {
            patches.push_back({m_header.MaxStringLengthOffset(), static_cast<uint32_t>(longest)});
        }
    }
    std::sort(patches.begin(), patches.end(),
              [](const NifFieldPatch& a, const NifFieldPatch& b) { return a.offset < b.offset; });
    return true;
}

size_t CHeaderTables::HeldBytes() const {
    return m_header.HeldBytes() + m_blockGrowth.capacity() * sizeof(BlockGrowth) +
           m_stringLengths.capacity() * sizeof(StringLength);
}
