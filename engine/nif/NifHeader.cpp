/*
 * Reads the header of a NIF held in memory, then tells which string entry or block a range of
 * bytes lies in. Read takes the header line, the version field and the endian byte, and leaves the
 * rest to ReadTables, which ends either in Refuse or in the state Tables. Of the strings and
 * blocks only the position of one in every kIndexStride is kept. Lookups start at the nearest kept
 * position and read on in m_bytes, so the bytes must stay in place as long as the header is used.
 */
#include "NifHeader.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

// Header lines are some 40 bytes; a first line end further in means this is no header.
constexpr size_t kMaxHeaderLine = 256;
constexpr uint32_t kEndianVersion = 0x14000003;      // 20.0.0.3: the Endian Type byte
constexpr uint32_t kBethesdaVersion = 0x14020007;    // 20.2.0.7: the BS header, from the tables on
constexpr uint32_t kHashedTypesVersion = 0x14030102; // 20.3.1.2: block types as hashes
constexpr uint32_t kMetadataVersion = 0x1E000000;    // 30.0.0.0
constexpr const char* kTruncated = "the header ends before its tables";

// The version a header line ends with ("..., Version 20.2.0.7"), as a.b.c.d in one value.
std::optional<uint32_t> LineVersion(std::string_view line) {
    constexpr std::string_view kWord = "Version ";
    const size_t word = line.rfind(kWord);
    if (word == std::string_view::npos) {
        return std::nullopt;
    }
    uint32_t version = 0;
    int parts = 0;
    size_t at = word + kWord.size();
    while (parts < 4) {
        uint32_t part = 0;
        const size_t digits = at;
        // The loop stops as soon as part passes 255, so a long run of digits cannot overflow it.
        while (at < line.size() && line[at] >= '0' && line[at] <= '9' && part <= 255) {
            part = part * 10 + static_cast<uint32_t>(line[at++] - '0');
        }
        if (at == digits || part > 255) {
            return std::nullopt;
        }
        version |= part << (24 - 8 * parts);
        ++parts;
        if (at == line.size()) {
            break;
        }
        if (line[at++] != '.') {
            return std::nullopt;
        }
    }
    // A lone number, as in "Version 20", does not count as a version.
    if (at != line.size() || parts < 2) {
        return std::nullopt;
    }
    return version;
}

bool NamesNifFormat(std::string_view start) {
    return start.starts_with("Gamebryo File Format") || start.starts_with("NetImmerse File Format");
}

// Rounded up so that a last group that is not full has its entry too; with a stride of 16, 17
// entries would need 2. The count is widened first so that the addition cannot wrap at 32 bits.
size_t IndexEntries(uint32_t count) {
    return (static_cast<size_t>(count) + CNifHeader::kIndexStride - 1) / CNifHeader::kIndexStride;
}

} // namespace

CNifHeader CNifHeader::Read(std::span<const uint8_t> bytes) {
    CNifHeader header;
    header.m_bytes = bytes;
    const std::string_view start(reinterpret_cast<const char*>(bytes.data()),
                                 std::min(bytes.size(), kMaxHeaderLine));
    const size_t lineEnd = start.find('\n');
    const std::optional<uint32_t> lineVersion =
        lineEnd == std::string_view::npos ? std::nullopt : LineVersion(start.substr(0, lineEnd));
    if (!lineVersion) {
        // A file that calls itself a NIF but whose version cannot be read may have the tables.
        if (NamesNifFormat(start)) {
            header.Refuse("the header line cannot be read");
        }
        return header;
    }
    header.m_version = *lineVersion;
    if (header.m_version < kEndianVersion) {
        return header;
    }
    const bool tables = header.m_version >= kNifStringTableVersion;
    CByteCursor in(bytes, lineEnd + 1);
    uint32_t fieldVersion = 0;
    uint8_t endian = 1;
    // A file cut off here is refused only when its version has tables; an older one has none to
    // keep true.
    if (!in.U32(fieldVersion) || !in.U8(endian)) {
        if (tables) {
            header.Refuse(kTruncated);
        }
        return header;
    }
    // Lengths are written little-endian: in a big-endian file no length may change.
    if (endian == 0) {
        // This holds for versions without tables too, since the length fields of the references
        // themselves would be written the wrong way round.
        header.Refuse("the file is big-endian");
    } else if (tables && fieldVersion != header.m_version) {
        header.Refuse("the version field does not match the header line");
    } else if (tables) {
        header.ReadTables(in);
    }
    return header;
}

// Clears what ReadTables may have filled in before it failed, so that no half-read table is left.
// BlockSize looks at the block count and not at the state, so the count has to go as well.
void CNifHeader::Refuse(std::string problem) {
    m_state = State::Unkeepable;
    m_problem = std::move(problem);
    m_stringCount = 0;
    m_stringIndex = {};
    m_hasBlockSizes = false;
    m_blockCount = 0;
    m_blockIndex = {};
}

// Steps through the fields in the order the file stores them. Where each one starts follows from
// those before it, so a field skipped wrongly for some version shifts everything after it.
void CNifHeader::ReadTables(CByteCursor& in) {
    uint32_t userVersion = 0;
    uint32_t blockCount = 0;
    if (!in.U32(userVersion) || !in.U32(blockCount)) {
        return Refuse(kTruncated);
    }
    if (m_version == kBethesdaVersion && userVersion >= 3) {
        uint32_t bsVersion = 0;
        bool read = in.U32(bsVersion) && in.SkipString8();
        // The fields from here on depend on bsVersion: 100 has three short strings in all, 130 has
        // four, and 155 has a u32 and three strings.
        if (bsVersion > 130) {
            read = read && in.Skip(4);
        }
        if (bsVersion < 131) {
            read = read && in.SkipString8();
        }
        read = read && in.SkipString8();
        if (bsVersion >= 103) {
            read = read && in.SkipString8();
        }
        if (!read) {
            return Refuse(kTruncated);
        }
    }
    if (m_version >= kMetadataVersion && !in.SkipString32()) {
        return Refuse(kTruncated);
    }
    uint16_t typeCount = 0;
    if (!in.U16(typeCount)) {
        return Refuse(kTruncated);
    }
    for (uint16_t i = 0; i < typeCount; ++i) {
        if (!(m_version == kHashedTypesVersion ? in.Skip(4) : in.SkipString32())) {
            return Refuse(kTruncated);
        }
    }
    // One u16 per block, its type. The count is widened before it is multiplied, so a huge one
    // fails the skip instead of wrapping to a small number.
    if (!in.Skip(2 * static_cast<uint64_t>(blockCount))) {
        return Refuse(kTruncated);
    }
    m_hasBlockSizes = m_version >= kNifBlockSizeVersion;
    m_blockCount = blockCount;
    if (m_hasBlockSizes) {
        m_blockSizesOffset = static_cast<uint32_t>(in.Pos());
        if (!in.Skip(4 * static_cast<uint64_t>(blockCount))) {
            return Refuse(kTruncated);
        }
    }
    uint32_t stringCount = 0;
    if (!in.U32(stringCount)) {
        return Refuse(kTruncated);
    }
    m_maxStringLengthOffset = static_cast<uint32_t>(in.Pos());
    // Each entry takes four bytes at least, so a count the file cannot hold is caught before
    // anything is allocated for it.
    if (!in.U32(m_maxStringLength) || !in.Has(4 * static_cast<uint64_t>(stringCount))) {
        return Refuse(kTruncated);
    }
    m_stringCount = stringCount;
    m_stringIndex.reserve(IndexEntries(stringCount));
    for (uint32_t i = 0; i < stringCount; ++i) {
        // Keeps where the length field of the first string in each group starts, which is where
        // StringIndexOf begins to read.
        if (i % kIndexStride == 0) {
            m_stringIndex.push_back(static_cast<uint32_t>(in.Pos()));
        }
        if (!in.SkipString32()) {
            return Refuse(kTruncated);
        }
    }
    uint32_t groupCount = 0;
    if (!in.U32(groupCount) || !in.Skip(4 * static_cast<uint64_t>(groupCount))) {
        return Refuse(kTruncated);
    }
    m_blocksOffset = static_cast<uint32_t>(in.Pos());
    if (m_hasBlockSizes) {
        // The blocks and the footer after them (Num Roots, then a u32 per root) lie inside the
        // file; trailing bytes after the footer are left alone.
        CByteCursor sizes(m_bytes, m_blockSizesOffset);
        // 64 bits wide, so that sizes adding up to more than 4 GB are seen as too large instead of
        // wrapping.
        uint64_t end = m_blocksOffset;
        m_blockIndex.reserve(IndexEntries(blockCount));
        for (uint32_t i = 0; i < blockCount; ++i) {
            if (i % kIndexStride == 0) {
                m_blockIndex.push_back(end);
            }
            uint32_t size = 0;
            // The result needs no check, as the skip over the size table has shown that all of it
            // is there.
            sizes.U32(size);
            end += size;
        }
        uint32_t rootCount = 0;
        // A copy of the cursor, standing at the first block. With blocks of 10 and 20 bytes it
        // skips 30 and then reads the root count.
        CByteCursor roots = in;
        if (!roots.Skip(end - in.Pos()) || !roots.U32(rootCount) ||
            !roots.Skip(4 * static_cast<uint64_t>(rootCount))) {
            return Refuse("the block sizes reach past the end of the file");
        }
    }
    // Set last, so that Locate answers only once every table has been walked to its end.
    m_state = State::Tables;
}

// True only when an entry starts exactly at offset and its length field and text together take
// byteCount bytes. With strings of 5 and 3 bytes from offset 100 on, the second starts at 109, and
// only 109 with 7 bytes gives index 1.
bool CNifHeader::StringIndexOf(uint32_t offset, uint64_t byteCount, uint32_t& index) const {
    const auto group = std::upper_bound(m_stringIndex.begin(), m_stringIndex.end(), offset);
    if (group == m_stringIndex.begin()) {
        return false;
    }
    // The entries from the last indexed one at or before offset, until one starts past it.
    const auto first = static_cast<uint32_t>(group - m_stringIndex.begin() - 1) * kIndexStride;
    CByteCursor in(m_bytes, *(group - 1));
    for (uint32_t i = first; i < m_stringCount && in.Pos() <= offset; ++i) {
        const size_t pos = in.Pos();
        uint32_t length = 0;
        in.U32(length);
        if (pos == offset) {
            index = i;
            return 4 + static_cast<uint64_t>(length) == byteCount;
        }
        in.Skip(length);
    }
    return false;
}

// Reads the size from the file's bytes on each call; an index past the last block gives 0.
uint32_t CNifHeader::BlockSize(uint32_t index) const {
    uint32_t size = 0;
    if (index < BlockCount()) {
        CByteCursor in(m_bytes, m_blockSizesOffset + 4 * static_cast<size_t>(index));
        in.U32(size);
    }
    return size;
}

NifPlace CNifHeader::Locate(uint32_t offset, uint64_t byteCount) const {
    NifPlace place;
    if (m_state != State::Tables) {
        return place;
    }
    // Strings are tried first because they lie before the blocks; any other offset before
    // m_blocksOffset belongs to no place that can be kept true.
    if (uint32_t index = 0; StringIndexOf(offset, byteCount, index)) {
        place.kind = NifPlace::Kind::HeaderString;
        place.index = index;
        return place;
    }
    if (offset < m_blocksOffset) {
        return place;
    }
    // Without a size table no block field depends on the length, so the range is not checked
    // against the blocks.
    if (!m_hasBlockSizes) {
        place.kind = NifPlace::Kind::AfterHeader;
        return place;
    }
    // The block holding offset is the first one that ends after it, counted from the last
    // indexed block that starts at or before it.
    const auto group =
        std::upper_bound(m_blockIndex.begin(), m_blockIndex.end(), static_cast<uint64_t>(offset));
    // The first entry is m_blocksOffset, which offset has reached by now, so this happens only
    // when there are no blocks.
    if (group == m_blockIndex.begin()) {
        return place;
    }
    const auto first = static_cast<uint32_t>(group - m_blockIndex.begin() - 1) * kIndexStride;
    const uint64_t end = static_cast<uint64_t>(offset) + byteCount;
    uint64_t blockEnd = *(group - 1);
    CByteCursor in(m_bytes, m_blockSizesOffset + 4 * static_cast<size_t>(first));
    for (uint32_t i = first; i < m_blockCount; ++i) {
        uint32_t size = 0;
        in.U32(size);
        blockEnd += size;
        // An empty block ends where it starts and is passed over here. With blocks of 10 and 20
        // bytes from offset 500 on, offset 512 lies in block 1, which ends at 530: 18 bytes fit,
        // while 19 would leave the block and get no place.
        if (blockEnd > offset) {
            if (end <= blockEnd) {
                place.kind = NifPlace::Kind::Block;
                place.index = i;
            }
            return place;
        }
    }
    // The offset lies behind the last block, in the footer or after it.
    return place;
}

size_t CNifHeader::HeldBytes() const {
    return m_stringIndex.capacity() * sizeof(uint32_t) + m_blockIndex.capacity() * sizeof(uint64_t);
}
