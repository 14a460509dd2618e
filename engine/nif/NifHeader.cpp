#include "NifHeader.h"

#include "ByteOrder.h"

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

// Reads fields one after the other; every read fails once one has run past the end.
class CFieldReader {
public:
    CFieldReader(const uint8_t* data, size_t size, size_t pos)
        : m_pData(data), m_size(size), m_pos(pos) {}

    bool U8(uint8_t& value) {
        if (m_pos >= m_size) {
            return false;
        }
        value = m_pData[m_pos++];
        return true;
    }
    bool U16(uint16_t& value) { return ReadLe16(m_pData, m_size, m_pos, value) && Skip(2); }
    bool U32(uint32_t& value) {
        int32_t raw = 0;
        if (!ReadLe32(m_pData, m_size, m_pos, raw)) {
            return false;
        }
        value = static_cast<uint32_t>(raw);
        return Skip(4);
    }
    bool Skip(uint64_t count) {
        if (count > m_size - m_pos) {
            return false;
        }
        m_pos += static_cast<size_t>(count);
        return true;
    }
    // A string with a u32 length in front of it.
    bool SkipString32() {
        uint32_t length = 0;
        return U32(length) && Skip(length);
    }
    // A string with a u8 length in front of it.
    bool SkipString8() {
        uint8_t length = 0;
        return U8(length) && Skip(length);
    }
    size_t Pos() const { return m_pos; }
    size_t Left() const { return m_size - m_pos; }

private:
    const uint8_t* m_pData;
    size_t m_size;
    size_t m_pos;
};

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
    if (at != line.size() || parts < 2) {
        return std::nullopt;
    }
    return version;
}

bool NamesNifFormat(std::string_view start) {
    return start.starts_with("Gamebryo File Format") || start.starts_with("NetImmerse File Format");
}

NifHeader Unkeepable(NifHeader header, std::string problem) {
    header.state = NifHeader::State::Unkeepable;
    header.problem = std::move(problem);
    return header;
}

// The fields from the User Version on, of a little-endian file of 20.1.0.1 or later.
NifHeader ReadTables(NifHeader header, CFieldReader& in) {
    constexpr const char* kTruncated = "the header ends before its tables";
    const uint32_t version = header.version;
    uint32_t userVersion = 0;
    uint32_t blockCount = 0;
    if (!in.U32(userVersion) || !in.U32(blockCount)) {
        return Unkeepable(header, kTruncated);
    }
    if (version == kBethesdaVersion && userVersion >= 3) {
        uint32_t bsVersion = 0;
        bool read = in.U32(bsVersion) && in.SkipString8();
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
            return Unkeepable(header, kTruncated);
        }
    }
    if (version >= kMetadataVersion && !in.SkipString32()) {
        return Unkeepable(header, kTruncated);
    }
    uint16_t typeCount = 0;
    if (!in.U16(typeCount)) {
        return Unkeepable(header, kTruncated);
    }
    for (uint16_t i = 0; i < typeCount; ++i) {
        if (!(version == kHashedTypesVersion ? in.Skip(4) : in.SkipString32())) {
            return Unkeepable(header, kTruncated);
        }
    }
    if (!in.Skip(2 * static_cast<uint64_t>(blockCount))) {
        return Unkeepable(header, kTruncated);
    }
    header.hasBlockSizes = version >= kNifBlockSizeVersion;
    if (header.hasBlockSizes) {
        if (4 * static_cast<uint64_t>(blockCount) > in.Left()) {
            return Unkeepable(header, kTruncated);
        }
        header.blockSizesOffset = static_cast<uint32_t>(in.Pos());
        header.blockSizes.resize(blockCount);
        for (uint32_t& blockSize : header.blockSizes) {
            in.U32(blockSize);
        }
    }
    uint32_t stringCount = 0;
    if (!in.U32(stringCount)) {
        return Unkeepable(header, kTruncated);
    }
    header.maxStringLengthOffset = static_cast<uint32_t>(in.Pos());
    // Each entry takes four bytes at least, so a count the file cannot hold is caught before
    // anything is allocated for it.
    if (!in.U32(header.maxStringLength) || 4 * static_cast<uint64_t>(stringCount) > in.Left()) {
        return Unkeepable(header, kTruncated);
    }
    header.strings.resize(stringCount);
    for (NifString& entry : header.strings) {
        entry.offset = static_cast<uint32_t>(in.Pos());
        if (!in.U32(entry.length) || !in.Skip(entry.length)) {
            return Unkeepable(header, kTruncated);
        }
    }
    uint32_t groupCount = 0;
    if (!in.U32(groupCount) || !in.Skip(4 * static_cast<uint64_t>(groupCount))) {
        return Unkeepable(header, kTruncated);
    }
    header.blocksOffset = static_cast<uint32_t>(in.Pos());
    if (header.hasBlockSizes) {
        // The blocks and the footer after them (Num Roots, then a u32 per root) lie inside the
        // file; trailing bytes after the footer are left alone.
        uint64_t end = header.blocksOffset;
        header.blockEnds.reserve(blockCount);
        for (const uint32_t blockSize : header.blockSizes) {
            end += blockSize;
            header.blockEnds.push_back(end);
        }
        uint32_t rootCount = 0;
        CFieldReader roots = in;
        if (!roots.Skip(end - in.Pos()) || !roots.U32(rootCount) ||
            !roots.Skip(4 * static_cast<uint64_t>(rootCount))) {
            return Unkeepable(header, "the block sizes reach past the end of the file");
        }
    }
    header.state = NifHeader::State::Tables;
    return header;
}

} // namespace

NifHeader ReadNifHeader(const uint8_t* data, size_t size) {
    NifHeader header;
    if (data == nullptr) {
        return header;
    }
    const std::string_view start(reinterpret_cast<const char*>(data),
                                 std::min(size, kMaxHeaderLine));
    const size_t lineEnd = start.find('\n');
    const std::optional<uint32_t> lineVersion =
        lineEnd == std::string_view::npos ? std::nullopt : LineVersion(start.substr(0, lineEnd));
    if (!lineVersion) {
        // A file that calls itself a NIF but whose version cannot be read may have the tables.
        return NamesNifFormat(start) ? Unkeepable(header, "the header line cannot be read")
                                     : header;
    }
    header.version = *lineVersion;
    if (header.version < kEndianVersion) {
        return header;
    }
    const bool tables = header.version >= kNifStringTableVersion;
    CFieldReader in(data, size, lineEnd + 1);
    uint32_t fieldVersion = 0;
    uint8_t endian = 1;
    if (!in.U32(fieldVersion) || !in.U8(endian)) {
        return tables ? Unkeepable(header, "the header ends before its tables") : header;
    }
    // Lengths are written little-endian: in a big-endian file no length may change.
    if (endian == 0) {
        return Unkeepable(header, "the file is big-endian");
    }
    if (!tables) {
        return header;
    }
    if (fieldVersion != header.version) {
        return Unkeepable(header, "the version field does not match the header line");
    }
    return ReadTables(std::move(header), in);
}

NifPlace LocateInNif(const NifHeader& header, uint32_t offset, uint64_t byteCount) {
    NifPlace place;
    if (header.state != NifHeader::State::Tables) {
        return place;
    }
    const uint64_t end = static_cast<uint64_t>(offset) + byteCount;
    const auto entry =
        std::lower_bound(header.strings.begin(), header.strings.end(), offset,
                         [](const NifString& string, uint32_t at) { return string.offset < at; });
    if (entry != header.strings.end() && entry->offset == offset &&
        4 + static_cast<uint64_t>(entry->length) == byteCount) {
        place.kind = NifPlace::Kind::HeaderString;
        place.index = static_cast<size_t>(entry - header.strings.begin());
        return place;
    }
    if (offset < header.blocksOffset) {
        return place;
    }
    if (!header.hasBlockSizes) {
        place.kind = NifPlace::Kind::AfterHeader;
        return place;
    }
    const auto block = std::upper_bound(header.blockEnds.begin(), header.blockEnds.end(),
                                        static_cast<uint64_t>(offset));
    if (block != header.blockEnds.end() && end <= *block) {
        place.kind = NifPlace::Kind::Block;
        place.index = static_cast<size_t>(block - header.blockEnds.begin());
    }
    return place;
}
