/*
 * Sorts the blocks by offset and walks them once, taking each run of identical blocks as one
 * shared stretch. A block that starts before the furthest end so far is an overlap, and the
 * repeated unpacking of shared stretches is summed against a bound.
 */
#include "SharedData.h"

#include "Archive.h"

#include <algorithm>
#include <cstdint>

bool CheckSharedData(std::vector<DataBlock>& blocks, uint64_t archiveSize,
                     const std::function<uint64_t(uint32_t owner)>& unpackedOf,
                     std::string& reason) {
    // Testing the offset first keeps the subtraction from wrapping, and the blocks that stay have
    // an offset + stored that cannot overflow.
    std::erase_if(blocks, [&](const DataBlock& block) {
        return block.stored == 0 || block.offset > archiveSize ||
               block.stored > archiveSize - block.offset;
    });
    // Identical blocks become neighbours. With one offset and two sizes the shorter comes first,
    // so the longer then starts before end and is reported.
    std::sort(blocks.begin(), blocks.end(), [](const DataBlock& a, const DataBlock& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.stored < b.stored;
    });
    const uint64_t bound =
        archiveSize > UINT64_MAX / kMaxZlibRatio ? UINT64_MAX : archiveSize * kMaxZlibRatio;
    uint64_t again = 0; // bytes unpacked beyond each shared block's first reading
    uint64_t end = 0;   // the furthest end of the blocks so far
    for (size_t i = 0; i < blocks.size();) {
        const DataBlock& block = blocks[i];
        if (block.offset < end) {
            reason = "the data of two files overlap (" + std::to_string(block.stored) +
                     " bytes at offset " + std::to_string(block.offset) + " lie inside another's)";
            return false;
        }
        size_t same = i + 1;
        while (same < blocks.size() && blocks[same].offset == block.offset &&
               blocks[same].stored == block.stored) {
            ++same;
        }
        if (const uint64_t sharers = same - i - 1; sharers > 0) {
            const uint64_t unpacked = unpackedOf(block.owner);
            // Dividing avoids an overflow in sharers * unpacked and keeps again within bound. With
            // bound 1000, again 400 and unpacked 250, 600 / 250 gives 2: two extra readers pass,
            // three fail.
            if (unpacked > 0 && sharers > (bound - again) / unpacked) {
                reason =
                    std::to_string(same - i) + " files share the " + std::to_string(block.stored) +
                    " bytes at offset " + std::to_string(block.offset) + ", which unpack to " +
                    std::to_string(unpacked) + " bytes for each of them: more than an archive of " +
                    std::to_string(archiveSize) + " bytes can hold";
                return false;
            }
            again += sharers * unpacked;
        }
        end = block.offset + block.stored;
        i = same;
    }
    return true;
}
