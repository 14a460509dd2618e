/*
 * Reads a BSA archive's tables on opening, finds and unpacks single files later, and computes the
 * hashes of its names. The header and the extents come first; then the file names create one entry
 * per file, the folder counts tell how the records are grouped, and the records fill the entries
 * in the same order as the names. Thus a file's index holds its name and its record together.
 * Later calls go through Record, which splits the size field, and Locate, which finds where the
 * data itself begins; UnpackedSize, Unpack and the sharing check build on Locate.
 */
#include "BsaArchive.h"

#include "ByteOrder.h"
#include "SharedData.h"
#include "ShownName.h"
#include "TableReader.h"
#include "Unpack.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t kHeaderSize = 36;
constexpr uint32_t kFileRecordSize = 16;

// Archive flags.
constexpr uint32_t kFolderNames = 0x1;
constexpr uint32_t kFileNames = 0x2;
constexpr uint32_t kCompressedByDefault = 0x4;
constexpr uint32_t kBigEndian = 0x40;
constexpr uint32_t kEmbeddedNames = 0x100; // 104 and 105 only; 103 uses the bit otherwise

// Bit 30 of a file record's size inverts the default compression; bit 31 is not size either.
constexpr uint32_t kSizeCompressionBit = 0x40000000;
constexpr uint32_t kSizeMask = 0x3FFFFFFF;

// LZ4's best ratio; zlib's is kMaxZlibRatio.
constexpr uint64_t kMaxLz4Ratio = 256;

// Every file name takes a byte at least and its zero.
constexpr uint64_t kShortestName = 2;

// Unsigned arithmetic keeps the result modulo 2^32. For "ab" it is 97 * 65599 + 98 = 6363201. The
// cast keeps bytes from 0x80 up from counting as negative.
uint32_t HashPart(std::string_view text) {
    uint32_t hash = 0;
    for (const char c : text) {
        hash = hash * 0x1003F + static_cast<uint8_t>(c);
    }
    return hash;
}

// The hash of a lower-cased name n with extension e ("" for a folder), as the archives store it.
uint64_t NameHash(std::string_view n, std::string_view e) {
    const size_t length = n.size();
    // Without a name there are no characters to pick, so the extension's hash alone is returned,
    // in the low half.
    if (length == 0) {
        return HashPart(e);
    }
    const auto at = [&](size_t i) { return static_cast<uint8_t>(n[i]); };
    // The low half holds the last character, the one before it, the length and the first
    // character. For "meshes" the bytes are 0x73, 0x65, 6 and 0x6D, which make 0x6D066573.
    uint8_t byte0 = at(length - 1);
    uint8_t byte1 = length > 2 ? at(length - 2) : 0;
    const auto byte2 = static_cast<uint8_t>(length);
    uint8_t byte3 = at(0);
    int kind = 0;
    if (e == ".nif") {
        kind = 1;
    } else if (e == ".kf") {
        kind = 2;
    } else if (e == ".dds") {
        kind = 3;
    } else if (e == ".wav") {
        kind = 4;
    }
    if (kind != 0) {
        // Adds 128 to some of the bytes, modulo 256, by kind: 1 changes byte1, 2 changes byte0, 3
        // changes both and 4 changes byte3.
        byte3 = static_cast<uint8_t>(((kind & 0xFC) << 5) + byte3);
        byte0 = static_cast<uint8_t>(((kind & 0xFE) << 6) + byte0);
        byte1 = static_cast<uint8_t>((kind << 7) + byte1);
    }
    const uint32_t low = static_cast<uint32_t>(byte0) | static_cast<uint32_t>(byte1) << 8 |
                         static_cast<uint32_t>(byte2) << 16 | static_cast<uint32_t>(byte3) << 24;
    // Covers what the low half leaves out, without the first and the last two characters: "esh" of
    // "meshes". Up to three characters nothing is left.
    const uint32_t middle = length > 3 ? HashPart(n.substr(1, length - 3)) : 0;
    const uint32_t high = middle + HashPart(e);
    return static_cast<uint64_t>(high) << 32 | low;
}

} // namespace

uint64_t BsaFolderHash(std::string_view folder) {
    // A folder is hashed whole, with no extension split off, even if it has a dot.
    return NameHash(GameName(folder), {});
}

uint64_t BsaFileHash(std::string_view file) {
    const std::string name = GameName(file);
    const size_t dot = name.rfind('.');
    const std::string_view whole(name);
    if (dot == std::string::npos) {
        return NameHash(whole, {});
    }
    // The extension keeps its dot, as NameHash compares it with ".nif" and the others: "a.b.nif"
    // splits into "a.b" and ".nif".
    return NameHash(whole.substr(0, dot), whole.substr(dot));
}

std::unique_ptr<CArchive> CBsaArchive::Open(CArchiveFile file, Failure& failure) {
    std::unique_ptr<CBsaArchive> archive(new CBsaArchive(std::move(file)));
    Header header;
    std::vector<uint32_t> counts;
    // The order matters: ReadFileNames makes the entries that ReadFileRecords writes into, and the
    // extents must be known before a reader is set up on them.
    if (!archive->ReadHeader(header, failure) || !archive->CheckExtents(header, failure) ||
        !archive->ReadFileNames(header, failure) ||
        !archive->ReadFolderCounts(header, counts, failure) ||
        !archive->ReadFileRecords(header, counts, failure) || !archive->CheckSharing(failure)) {
        return nullptr;
    }
    return archive;
}

bool CBsaArchive::ReadHeader(Header& header, Failure& failure) {
    uint8_t bytes[kHeaderSize];
    if (!File().ReadHeader(bytes, kHeaderSize, failure)) {
        return false;
    }
    // The file id, then u32 fields; the last, the kinds of content, says nothing a reader needs.
    CByteCursor cursor(bytes, 4);
    cursor.U32(m_version);
    cursor.U32(header.recordsAt);
    cursor.U32(m_flags);
    cursor.U32(header.folderCount);
    cursor.U32(header.fileCount);
    cursor.U32(header.folderNamesLength);
    cursor.U32(header.fileNamesLength);
    if (std::memcmp(bytes, "BSA\0", 4) != 0) {
        failure = File().Fail("not a BSA archive");
        return false;
    }
    if (m_version != kBsaOblivion && m_version != kBsaFallout3 && m_version != kBsaSkyrimSe) {
        failure = File().Fail("archive version " + std::to_string(m_version) +
                              " is not read (103, 104 and 105 are)");
        return false;
    }
    if ((m_flags & kBigEndian) != 0) {
        failure = File().Fail("a big-endian (Xbox 360) archive, which is not read");
        return false;
    }
    // NameOf joins both parts, so an archive lacking either is refused.
    if ((m_flags & kFolderNames) == 0 || (m_flags & kFileNames) == 0) {
        failure = File().Fail("the archive stores no folder or file names");
        return false;
    }
    return true;
}

// Every part's extent, in 64 bits, against the archive's size before anything is read or
// allocated for it: a count the archive cannot hold is refused here.
bool CBsaArchive::CheckExtents(Header& header, Failure& failure) const {
    const uint64_t size = File().Size();
    // ReadFolderCounts steps by the same sizes, so the two must change together.
    const uint64_t folderRecordSize = m_version == kBsaSkyrimSe ? 24 : 16;
    header.folderRecordsEnd =
        static_cast<uint64_t>(header.recordsAt) + folderRecordSize * header.folderCount;
    // The folder count is added once by itself for the length byte before each name, which
    // folderNamesLength leaves out. Two folders with 16 bytes of names and three files take 2 + 16
    // + 48 = 66 bytes.
    header.fileRecordsEnd = header.folderRecordsEnd + header.folderCount +
                            header.folderNamesLength +
                            static_cast<uint64_t>(kFileRecordSize) * header.fileCount;
    header.namesEnd = header.fileRecordsEnd + header.fileNamesLength;
    const std::string sizeText = " (" + Counted(size, "bytes") + ")";
    std::string reason;
    if (header.recordsAt < kHeaderSize) {
        reason = "the folder records start inside the header";
    } else if (header.folderRecordsEnd > size) {
        reason = Counted(header.folderCount, "folder records") + " at offset " +
                 std::to_string(header.recordsAt) + " run past the end of the archive" + sizeText;
    } else if (header.fileRecordsEnd > size) {
        reason = Counted(header.fileCount, "file records") + " and " +
                 Counted(header.folderNamesLength, "bytes of folder names") +
                 " run past the end of the archive" + sizeText;
    } else if (header.namesEnd > size) {
        reason = Counted(header.fileNamesLength, "bytes of file names") +
                 " run past the end of the archive" + sizeText;
    } else if (header.fileNamesLength < kShortestName * header.fileCount) {
        reason = Counted(header.fileNamesLength, "bytes of file names") + " cannot name " +
                 Counted(header.fileCount, "files");
    } else if (header.folderNamesLength < header.folderCount) {
        reason = Counted(header.folderNamesLength, "bytes of folder names") + " cannot name " +
                 Counted(header.folderCount, "folders");
    }
    if (!reason.empty()) {
        failure = File().Fail(reason);
        return false;
    }
    return true;
}

// The name block comes first, although it lies behind the records: every file has a name of a
// byte at least, so a block of zeros (a sparse file) is refused at its first piece, before
// anything is kept for the records.
bool CBsaArchive::ReadFileNames(const Header& header, Failure& failure) {
    CTableReader reader(File(), header.fileRecordsEnd, header.namesEnd);
    // Stays at the name's first byte when the name runs on into the next piece.
    size_t start = 0; // of the name being read
    while (m_entries.size() < header.fileCount) {
        const size_t piece =
            static_cast<size_t>(std::min<uint64_t>(header.namesEnd - reader.Offset(), 64 << 10));
        // The block is used up while names are still wanted.
        if (piece == 0) {
            failure = File().Fail("the file name block holds fewer names than the " +
                                  Counted(header.fileCount, "files") + " the header gives");
            return false;
        }
        std::span<const uint8_t> bytes;
        if (!reader.Next(piece, bytes)) {
            failure = File().ReadFailure("file names");
            return false;
        }
        // The search resumes at the new bytes, as those before them hold no further zero.
        size_t at = m_fileNames.size();
        m_fileNames.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        while (m_entries.size() < header.fileCount) {
            const void* zero = std::memchr(m_fileNames.data() + at, 0, m_fileNames.size() - at);
            if (zero == nullptr) {
                break;
            }
            at = static_cast<size_t>(static_cast<const char*>(zero) - m_fileNames.data());
            if (at == start) {
                failure = File().Fail("the name of file " + std::to_string(m_entries.size()) +
                                      " in the file name block is empty");
                return false;
            }
            m_entries.push_back({static_cast<uint32_t>(start), 0, 0, 0});
            // Moves both past the zero: in "a.nif", zero, "b.dds", zero, the first zero is at 5
            // and the next name starts at 6. The zeros stay in m_fileNames, where NameOf needs
            // them as ends.
            start = ++at;
        }
    }
    return true;
}

bool CBsaArchive::ReadFolderCounts(const Header& header, std::vector<uint32_t>& counts,
                                   Failure& failure) const {
    const size_t recordSize = m_version == kBsaSkyrimSe ? 24 : 16;
    CTableReader reader(File(), header.recordsAt, header.folderRecordsEnd);
    counts.reserve(header.folderCount);
    for (uint32_t folder = 0; folder < header.folderCount; ++folder) {
        std::span<const uint8_t> record;
        if (!reader.Next(recordSize, record)) {
            failure = File().ReadFailure("records");
            return false;
        }
        // The name's hash, then the count.
        CByteCursor cursor(record, 8);
        uint32_t count = 0;
        cursor.U32(count);
        counts.push_back(count);
    }
    return true;
}

// For each folder in turn: its name, then its file records.
bool CBsaArchive::ReadFileRecords(const Header& header, const std::vector<uint32_t>& counts,
                                  Failure& failure) {
    CTableReader reader(File(), header.folderRecordsEnd, header.fileRecordsEnd);
    m_folders.reserve(header.folderCount);
    size_t file = 0;
    for (uint32_t folder = 0; folder < header.folderCount; ++folder) {
        const uint32_t count = counts[folder];
        // file never exceeds the header's count, so the subtraction cannot wrap, and passing this
        // test keeps ReadFolderFiles inside m_entries. With 10 files and 8 taken, a count of 3 is
        // refused.
        if (count > header.fileCount - file) {
            failure = File().Fail("folder " + std::to_string(folder) + " counts " +
                                  Counted(count, "files") + ", more than the header's " +
                                  Counted(header.fileCount, "files") + " left");
            return false;
        }
        if (!ReadFolderName(reader, folder, failure) ||
            !ReadFolderFiles(reader, folder, count, file, failure)) {
            return false;
        }
        // The next folder's files start here, as the file names run through the folders in the
        // same order.
        file += count;
    }
    if (reader.Offset() != header.fileRecordsEnd) {
        failure = File().Fail("the folder names take other lengths than the header's " +
                              Counted(header.folderNamesLength, "bytes"));
        return false;
    }
    // A smaller total would leave entries whose size and offset were never read.
    if (file != header.fileCount) {
        failure = File().Fail("the folders hold " + Counted(file, "files") + ", the header gives " +
                              std::to_string(header.fileCount));
        return false;
    }
    return true;
}

// A length byte counting the closing zero, then the bytes with the zero.
bool CBsaArchive::ReadFolderName(CTableReader& reader, uint32_t folder, Failure& failure) {
    const std::string empty =
        "the name of folder " + std::to_string(folder) + " is empty or longer than the header says";
    std::span<const uint8_t> length;
    std::span<const uint8_t> name;
    if (!reader.Next(1, length)) {
        failure = CutShort("the folder names are longer than the header says");
        return false;
    }
    if (length[0] == 0) {
        failure = File().Fail(empty);
        return false;
    }
    if (!reader.Next(length[0], name)) {
        failure = CutShort(empty);
        return false;
    }
    // The length is at least 1 here, so there is a last byte; requiring it to be zero keeps strlen
    // inside the name.
    if (name.back() != 0) {
        failure =
            File().Fail("the name of folder " + std::to_string(folder) + " does not end in a zero");
        return false;
    }
    const auto* text = reinterpret_cast<const char*>(name.data());
    // Ends at the first zero: "meshes" has a length byte of 7 and a textLength of 6.
    const size_t textLength = std::strlen(text);
    m_folders.push_back(
        {static_cast<uint32_t>(m_folderNames.size()), static_cast<uint32_t>(textLength)});
    m_folderNames.append(text, textLength);
    return true;
}

// The folder's count file records, for the files from first on.
bool CBsaArchive::ReadFolderFiles(CTableReader& reader, uint32_t folder, uint32_t count,
                                  size_t first, Failure& failure) {
    for (size_t file = first; file < first + count; ++file) {
        std::span<const uint8_t> record;
        if (!reader.Next(kFileRecordSize, record)) {
            const Folder& named = m_folders[folder];
            failure = CutShort(
                "the file records of folder " +
                ShownName(std::string_view(m_folderNames).substr(named.nameAt, named.nameLength)) +
                " run past the lengths the header gives");
            return false;
        }
        // The name's hash, then the size and the offset.
        CByteCursor cursor(record, 8);
        Entry& entry = m_entries[file];
        // Kept as stored, with the compression bit; Record takes the two apart.
        cursor.U32(entry.size);
        cursor.U32(entry.offset);
        entry.folder = folder;
    }
    return true;
}

// Has to follow the failed step directly, since errno decides between a system error and the given
// reason.
Failure CBsaArchive::CutShort(const std::string& reason) const {
    return errno != 0 ? File().ReadFailure("records") : File().Fail(reason);
}

bool CBsaArchive::CheckSharing(Failure& failure) const {
    std::vector<DataBlock> blocks;
    blocks.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i) {
        blocks.push_back(
            {m_entries[i].offset, m_entries[i].size & kSizeMask, static_cast<uint32_t>(i)});
    }
    const auto unpacked = [this](uint32_t index) {
        Stored stored;
        Failure ignored;
        // A file whose data cannot be told fails when it is read.
        return Locate(index, stored, ignored) ? stored.unpacked : 0;
    };
    std::string reason;
    if (!CheckSharedData(blocks, File().Size(), unpacked, reason)) {
        failure = File().Fail(reason);
        return false;
    }
    return true;
}

BsaRecord CBsaArchive::Record(size_t index) const {
    const Entry& entry = m_entries[index];
    // The file's bit turns the default round: a size field of 0x40000200 is 512 bytes, packed when
    // the archive's default is plain and plain when the default is compressed.
    const bool byDefault = (m_flags & kCompressedByDefault) != 0;
    return {entry.offset, entry.size & kSizeMask,
            byDefault != ((entry.size & kSizeCompressionBit) != 0)};
}

void CBsaArchive::NameOf(size_t index, std::string& name) const {
    const Entry& entry = m_entries[index];
    const Folder& folder = m_folders[entry.folder];
    name.assign(m_folderNames, folder.nameAt, folder.nameLength);
    name += '\\';
    // Copies up to the zero that ReadFileNames left behind the name.
    name += m_fileNames.c_str() + entry.nameAt;
}

// Turns a record into the place and length of the data proper, past the path and the size that may
// lie in front. When it returns false, stored may be partly filled.
bool CBsaArchive::Locate(size_t index, Stored& stored, Failure& failure) const {
    const BsaRecord record = Record(index);
    const uint64_t size = File().Size();
    const auto fail = [&](const std::string& reason) {
        failure = FileFailure(index, reason);
        return false;
    };
    // Widened, because two u32 values can add up to more than 32 bits hold.
    if (static_cast<uint64_t>(record.offset) + record.size > size) {
        return fail(Counted(record.size, "bytes") + " at offset " + std::to_string(record.offset) +
                    " run past the end of the archive (" + Counted(size, "bytes") + ")");
    }
    stored.at = record.offset;
    stored.bytes = record.size;
    stored.compressed = record.compressed;
    const bool embedded = m_version != kBsaOblivion && (m_flags & kEmbeddedNames) != 0;
    if (!embedded && !record.compressed) {
        stored.unpacked = stored.bytes;
        return true;
    }
    // What lies in front of the data: the full path (a length byte and the bytes), the
    // unpacked size of compressed data (a u32), or both.
    uint8_t head[1 + 255 + 4];
    // The head has room for the longest path and the size, 260 bytes; a smaller file is read no
    // further than its own end.
    const size_t headSize = static_cast<size_t>(std::min<uint64_t>(record.size, sizeof head));
    if (!File().ReadAt(record.offset, head, headSize)) {
        return fail(CArchiveFile::CannotRead("data"));
    }
    CByteCursor cursor(std::span<const uint8_t>(head, headSize));
    if (embedded) {
        uint8_t length = 0;
        // The path takes length + 1 bytes: in a file of 10, a length of 9 just fits and 10 does
        // not.
        if (!cursor.U8(length) || length >= record.size) {
            return fail("the path in front of the data runs past the file's size");
        }
        cursor.Skip(length);
    }
    // Pos is what was passed so far. A 100-byte record at 1000 with a 20-byte path has its data at
    // 1021 with 79 bytes left; the size field of a compressed file moves that to 1025 and 75.
    stored.at += cursor.Pos();
    stored.bytes -= cursor.Pos();
    if (!record.compressed) {
        stored.unpacked = stored.bytes;
        return true;
    }
    uint32_t unpacked = 0;
    // Fails when fewer than four bytes are left, so the subtraction below cannot wrap.
    if (!cursor.U32(unpacked)) {
        return fail("the compressed data has no unpacked size");
    }
    stored.at += 4;
    stored.bytes -= 4;
    stored.unpacked = unpacked;
    const uint64_t ratio = m_version == kBsaSkyrimSe ? kMaxLz4Ratio : kMaxZlibRatio;
    // The ratio bounds what the data could give, with 64 bytes added for small files: 36 LZ4 bytes
    // allow (36 + 64) * 256 = 25600. Refusing here comes before a buffer is allocated for the
    // claimed size.
    if (unpacked > kMaxUnpackedFileSize || unpacked > (stored.bytes + 64) * ratio) {
        return fail("an unpacked size of " + Counted(unpacked, "bytes") + " from " +
                    Counted(stored.bytes, "bytes") + " is not possible");
    }
    return true;
}

bool CBsaArchive::UnpackedSize(size_t index, uint64_t& size, Failure& failure) const {
    Stored stored;
    // Goes through Locate like Unpack does, so both work with the same size.
    if (!Locate(index, stored, failure)) {
        return false;
    }
    size = stored.unpacked;
    return true;
}

bool CBsaArchive::Unpack(size_t index, CByteBuffer& data, Failure& failure) const {
    Stored stored;
    if (!Locate(index, stored, failure) || !Allocate(index, stored.unpacked, data, failure)) {
        return false;
    }
    // An empty file needs no read, and compressed data is not unpacked for it.
    if (stored.unpacked == 0) {
        return true;
    }
    if (!stored.compressed) {
        // For plain data the unpacked size equals the stored bytes, so the buffer's length is what
        // to read.
        if (!File().ReadAt(stored.at, data.GetData(), data.GetLength())) {
            failure = FileFailure(index, CArchiveFile::CannotRead("data"));
            return false;
        }
        return true;
    }
    const PackedKind kind = m_version == kBsaSkyrimSe ? PackedKind::Lz4Frame : PackedKind::Zlib;
    std::string reason;
    if (!UnpackAt(File(), stored.at, stored.bytes, kind, data.GetData(), data.GetLength(),
                  reason)) {
        failure = FileFailure(index, reason);
        return false;
    }
    return true;
}
