#include "MergedScan.h"

#include "WideScan.h"

#include <algorithm>
#include <cstdint>

namespace {

// The bytes of a path and its length field.
uint64_t EndOf(const TextureRef& ref) {
    return uint64_t{ref.offset} + 4 + ref.path.size();
}

} // namespace

std::vector<ScannedTexture> MergeWideScan(std::vector<TextureRef> strict,
                                          const CByteBuffer& buffer) {
    std::vector<TextureRef> wide = WideScanTextures(buffer);
    std::vector<ScannedTexture> merged;
    merged.reserve(strict.size() + wide.size());
    // The strict paths sorted by offset, to test each wide string against its neighbours only;
    // header strings come before the blocks, so the order is file order already.
    std::vector<std::pair<uint64_t, uint64_t>> taken;
    taken.reserve(strict.size());
    for (const TextureRef& ref : strict) {
        taken.emplace_back(ref.offset, EndOf(ref));
    }
    std::sort(taken.begin(), taken.end());
    const auto overlaps = [&](const TextureRef& ref) {
        const uint64_t begin = ref.offset;
        const uint64_t end = EndOf(ref);
        auto next = std::lower_bound(taken.begin(), taken.end(), std::make_pair(end, uint64_t{0}));
        // Every strict path that begins before this string ends; the one nearest its end is the
        // only one that can reach into it, as strict paths never overlap one another.
        return next != taken.begin() && std::prev(next)->second > begin;
    };
    size_t next = 0;
    size_t number = strict.size();
    for (size_t i = 0; i < strict.size(); ++i) {
        for (; next < wide.size() && wide[next].offset < strict[i].offset; ++next) {
            if (!overlaps(wide[next])) {
                merged.push_back({number++, std::move(wide[next]), true});
            }
        }
        merged.push_back({i, std::move(strict[i]), false});
    }
    for (; next < wide.size(); ++next) {
        if (!overlaps(wide[next])) {
            merged.push_back({number++, std::move(wide[next]), true});
        }
    }
    return merged;
}
