/*
 * Reads a BA2 archive's tables into memory on opening and unpacks single files from it later. Open
 * runs the steps in a fixed order: the header tells the record layout and where the names lie, the
 * extents are checked, the names create the entries, and the records then fill those entries and
 * append to the shared chunk list. A file's index ties its name, its entry and its run of chunks
 * together. After opening, the tables are not changed; UnpackedSize checks a file's chunks against
 * the archive, and Unpack relies on that check before writing.
 */
#include "Ba2Archive.h"

#include "ByteOrder.h"
#include "SharedData.h"
#include "ShownName.h"
#include "TableReader.h"
#include "Unpack.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kGeneralRecordSize = 36;
constexpr uint32_t kTextureRecordSize = 24; // without its chunks
constexpr uint32_t kChunkSize = 24;
// A name: its u16 length and a byte at least.
constexpr uint64_t kShortestName = 3;

} // namespace

std::unique_ptr<CArchive> CBa2Archive::Open(CArchiveFile file, Failure& failure) {
    std::unique_ptr<CBa2Archive> archive(new CBa2Archive(std::move(file)));
    Header header;
    if (!archive->ReadHeader(header, failure) || !archive->CheckExtents(header, failure) ||
        !archive->ReadNames(header, failure) || !archive->ReadRecords(failure) ||
        !archive->CheckSharing(failure)) {
        return nullptr;
    }
    return archive;
}

bool CBa2Archive::ReadHeader(Header& header, Failure& failure) {
    uint8_t bytes[kHeaderSize];
    if (!File().ReadHeader(bytes, kHeaderSize, failure)) {
        return false;
    }
    // The fields take 4 + 4 + 4 + 4 + 8 = 24 bytes, exactly the buffer, so the steps cannot run
    // short and their results are not tested.
    CByteCursor cursor(bytes);
    std::span<const uint8_t> id;
    std::span<const uint8_t> type;
    cursor.Take(4, id);
    cursor.U32(m_version);
    cursor.Take(4, type);
    cursor.U32(header.fileCount);
    cursor.U64(header.namesAt);
    const auto is = [](std::span<const uint8_t> field, const char* text) {
        return std::memcmp(field.data(), text, 4) == 0;
    };
    std::string reason;
    if (!is(id, "BTDX")) {
        reason = "not a BA2 archive";
    } else if (m_version != 1 && m_version != 7 && m_version != 8) {
        reason = "archive version " + std::to_string(m_version) + " is not read (1, 7 and 8 are)";
    } else if (is(type, "GNMF")) {
        reason = "a GNMF (console) archive, which is not read";
    } else if (!is(type, "GNRL") && !is(type, "DX10")) {
        reason = "archive type \"" +
                 ShownName(std::string_view(reinterpret_cast<const char*>(type.data()), 4)) +
                 "\" is not read (GNRL and DX10 are)";
    } else if (header.namesAt == 0) {
        reason = "the archive stores no file names";
    }
    if (!reason.empty()) {
        failure = File().Fail(reason);
        return false;
    }
    // Set once the type is known to be one of the two; from here on it selects the record size and
    // the record reader.
    m_textures = is(type, "DX10");
    return true;
}

// The counts against the archive's size before anything is read or allocated for them.
bool CBa2Archive::CheckExtents(const Header& header, Failure& failure) const {
    const uint64_t size = File().Size();
    const uint64_t recordSize = m_textures ? kTextureRecordSize : kGeneralRecordSize;
    const std::string sizeText = " (" + Counted(size, "bytes") + ")";
    std::string reason;
    // The sum is made in 64 bits, so no u32 count can wrap it: 1000 general files need 24 + 36000
    // = 36024 bytes. For textures this is a lower bound, as their chunks are not counted yet.
    if (kHeaderSize + recordSize * header.fileCount > size) {
        reason = Counted(header.fileCount, "file records") + " run past the end of the archive" +
                 sizeText;
    } else if (header.namesAt < kHeaderSize) {
        reason = "the name table starts inside the header";
    } else if (header.namesAt > size ||
               (size - header.namesAt) / kShortestName < header.fileCount) {
        // An offset past the end is caught before the subtraction, which would wrap. With 10 bytes
        // left for names, 10 / 3 = 3, so a count of 4 is refused.
        reason = "the name table at offset " + std::to_string(header.namesAt) + " cannot hold " +
                 Counted(header.fileCount, "names") + " before the end of the archive" + sizeText;
    }
    if (!reason.empty()) {
        failure = File().Fail(reason);
        return false;
    }
    return true;
}

// The names come first, although they lie behind the data: every name takes a byte at least,
// so a table of zeros (a sparse file) is refused at its first name, before anything is kept for
// the records.
bool CBa2Archive::ReadNames(const Header& header, Failure& failure) {
    CTableReader reader(File(), header.namesAt, File().Size());
    // With errno at 0 the reader met the end of its range, not a system error, so the reason names
    // the file instead.
    const auto cut = [&](size_t file) {
        failure = errno != 0 ? File().ReadFailure("file names")
                             : File().Fail("the name of file " + std::to_string(file) +
                                           " runs past the end of the archive");
        return false;
    };
    for (uint32_t file = 0; file < header.fileCount; ++file) {
        std::span<const uint8_t> field;
        uint16_t length = 0;
        if (!reader.Next(2, field)) {
            return cut(file);
        }
        CByteCursor(field).U16(length);
        std::span<const uint8_t> name;
        if (length == 0) {
            failure = File().Fail("the name of file " + std::to_string(file) + " is empty");
            return false;
        }
        if (!reader.Next(length, name)) {
            return cut(file);
        }
        // nameAt has 32 bits, so the total is checked before the name is appended.
        if (m_names.size() + length > UINT32_MAX) {
            failure = File().Fail("the names take more than 4294967295 bytes");
            return false;
        }
        Entry entry;
        entry.nameAt = static_cast<uint32_t>(m_names.size());
        entry.nameLength = length;
        m_entries.push_back(entry);
        m_names.append(reinterpret_cast<const char*>(name.data()), name.size());
    }
    return true;
}

bool CBa2Archive::ReadRecords(Failure& failure) {
    // The records begin right behind the header and have no stored end, so the reader may go up to
    // the archive's end.
    CTableReader reader(File(), kHeaderSize, File().Size());
    for (size_t file = 0; file < m_entries.size(); ++file) {
        // Taken before the record appends its chunks: if file 0 has 3 chunks and file 1 has 2,
        // their firstChunk values are 0 and 3.
        m_entries[file].firstChunk = static_cast<uint32_t>(m_chunks.size());
        const bool read = m_textures ? ReadTextureRecord(reader, file, failure)
                                     : ReadGeneralRecord(reader, file, failure);
        if (!read) {
            return false;
        }
    }
    return true;
}

// The name's hash, its extension and the folder's hash, a u32 that says one chunk follows, and
// the chunk: offset, packed and unpacked size, and a u32 mark.
bool CBa2Archive::ReadGeneralRecord(CTableReader& reader, size_t file, Failure& failure) {
    std::span<const uint8_t> record;
    if (!reader.Next(kGeneralRecordSize, record)) {
        failure = CutShort(file);
        return false;
    }
    CByteCursor cursor(record, 16);
    Chunk chunk;
    cursor.U64(chunk.offset);
    cursor.U32(chunk.packed);
    cursor.U32(chunk.unpacked);
    m_entries[file].chunkCount = 1;
    m_chunks.push_back(chunk);
    return true;
}

// The name's hash, its extension and the folder's hash, then what the texture is and its chunk
// count, and its chunks: offset, packed and unpacked size, the mipmaps it holds and a u32 mark.
bool CBa2Archive::ReadTextureRecord(CTableReader& reader, size_t file, Failure& failure) {
    std::span<const uint8_t> record;
    if (!reader.Next(kTextureRecordSize, record)) {
        failure = CutShort(file);
        return false;
    }
    Entry& entry = m_entries[file];
    // Byte 13 is the chunk count; the fields read from there end at byte 22, and the record's last
    // byte is left unread.
    CByteCursor cursor(record, 13);
    uint16_t chunkHeaderSize = 0;
    cursor.U8(entry.chunkCount);
    cursor.U16(chunkHeaderSize);
    cursor.U16(entry.height);
    cursor.U16(entry.width);
    cursor.U8(entry.mips);
    cursor.U8(entry.format);
    cursor.U8(entry.cubeMap);
    // The loop below steps by kChunkSize, so another size would misplace the later chunks and
    // records. A texture without chunks may give any size.
    if (entry.chunkCount > 0 && chunkHeaderSize != kChunkSize) {
        failure =
            File().Fail("texture " + std::to_string(file) + " gives chunks of " +
                        Counted(chunkHeaderSize, "bytes") + ", not " + std::to_string(kChunkSize));
        return false;
    }
    for (uint8_t i = 0; i < entry.chunkCount; ++i) {
        std::span<const uint8_t> bytes;
        if (!reader.Next(kChunkSize, bytes)) {
            failure = CutShort(file);
            return false;
        }
        CByteCursor chunkCursor(bytes);
        Chunk chunk;
        chunkCursor.U64(chunk.offset);
        chunkCursor.U32(chunk.packed);
        chunkCursor.U32(chunk.unpacked);
        m_chunks.push_back(chunk);
    }
    return true;
}

// Must be called right after the failed step, while errno still belongs to it.
Failure CBa2Archive::CutShort(size_t file) const {
    return errno != 0 ? File().ReadFailure("records")
                      : File().Fail("the record of file " + std::to_string(file) +
                                    " runs past the end of the archive");
}

bool CBa2Archive::CheckSharing(Failure& failure) const {
    std::vector<DataBlock> blocks;
    blocks.reserve(m_chunks.size());
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        const Chunk& chunk = m_chunks[i];
        // A chunk stored as it is has a packed size of 0 and takes up its unpacked size: packed 0
        // and unpacked 500 make a block of 500 bytes.
        blocks.push_back({chunk.offset, chunk.packed != 0 ? chunk.packed : chunk.unpacked,
                          static_cast<uint32_t>(i)});
    }
    const auto unpacked = [this](uint32_t chunk) { return uint64_t{m_chunks[chunk].unpacked}; };
    std::string reason;
    if (!CheckSharedData(blocks, File().Size(), unpacked, reason)) {
        failure = File().Fail(reason);
        return false;
    }
    return true;
}

DdsTexture CBa2Archive::Texture(size_t index) const {
    const Entry& entry = m_entries[index];
    // Bit 0 alone marks a cube map, so a value of 2 gives false and 3 gives true.
    return {entry.width, entry.height, entry.mips, entry.format, (entry.cubeMap & 1) != 0};
}

void CBa2Archive::NameOf(size_t index, std::string& name) const {
    const Entry& entry = m_entries[index];
    name.assign(m_names, entry.nameAt, entry.nameLength);
}

// Every chunk's data must lie inside the archive and could unpack to the size it gives; both
// are checked before anything is kept for the file.
bool CBa2Archive::UnpackedSize(size_t index, uint64_t& size, Failure& failure) const {
    const Entry& entry = m_entries[index];
    const uint64_t archiveSize = File().Size();
    // A texture's size includes the .dds header that Unpack writes in front; general files have
    // none.
    size = m_textures ? DdsHeaderSize(Texture(index)) : 0;
    for (uint32_t i = 0; i < entry.chunkCount; ++i) {
        const Chunk& chunk = m_chunks[entry.firstChunk + i];
        const uint64_t stored = chunk.packed != 0 ? chunk.packed : chunk.unpacked;
        std::string reason;
        // Comparing with what is left behind the offset avoids a 64-bit sum that could wrap. In an
        // archive of 1000 bytes, 101 bytes at offset 900 are refused, as 100 are left.
        if (chunk.offset > archiveSize || stored > archiveSize - chunk.offset) {
            reason = Counted(stored, "bytes") + " at offset " + std::to_string(chunk.offset) +
                     " run past the end of the archive (" + Counted(archiveSize, "bytes") + ")";
        } else if (chunk.packed != 0 &&
                   chunk.unpacked > (uint64_t{chunk.packed} + 64) * kMaxZlibRatio) {
            // The extra 64 bytes leave room for very small data: 10 packed bytes may give up to 74
            // times kMaxZlibRatio. The packed size is widened first, so that the addition cannot
            // wrap in 32 bits.
            reason = "an unpacked size of " + Counted(chunk.unpacked, "bytes") + " from " +
                     Counted(chunk.packed, "bytes") + " is not possible";
        }
        if (!reason.empty()) {
            failure = FileFailure(index, reason);
            return false;
        }
        // At most 255 chunks of less than 4 GiB each, so the sum stays far inside 64 bits.
        size += chunk.unpacked;
    }
    return true;
}

bool CBa2Archive::Unpack(size_t index, CByteBuffer& data, Failure& failure) const {
    const Entry& entry = m_entries[index];
    uint64_t size = 0;
    // UnpackedSize both checks the chunks and gives the buffer its length, which is why the writes
    // below need no bounds test of their own.
    if (!UnpackedSize(index, size, failure) || !Allocate(index, size, data, failure)) {
        return false;
    }
    uint8_t* out = data.GetData();
    if (m_textures) {
        WriteDdsHeader(Texture(index), out);
        out += DdsHeaderSize(Texture(index));
    }
    for (uint32_t i = 0; i < entry.chunkCount; ++i) {
        const Chunk& chunk = m_chunks[entry.firstChunk + i];
        std::string reason;
        if (chunk.packed == 0) {
            if (!File().ReadAt(chunk.offset, out, chunk.unpacked)) {
                reason = CArchiveFile::CannotRead("data");
            }
        } else if (chunk.unpacked > 0) {
            // Packed data that gives no bytes is passed over; otherwise reason, if filled, is what
            // ends the loop.
            UnpackAt(File(), chunk.offset, chunk.packed, PackedKind::Zlib, out, chunk.unpacked,
                     reason);
        }
        if (!reason.empty()) {
            failure = FileFailure(index, reason);
            return false;
        }
        out += chunk.unpacked;
    }
    return true;
}
