#include "BsaArchive.h"

#include "FileCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <lz4frame.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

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

// The best ratios the codecs reach: a claim beyond them cannot come from real data.
constexpr uint64_t kMaxZlibRatio = 1032;
constexpr uint64_t kMaxLz4Ratio = 256;

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t Le64(const uint8_t* p) {
    return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// Reads fields from a block held in memory, each only after checking that it lies inside.
class CCursor {
public:
    CCursor(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    bool Has(size_t count) const { return m_bytes.size() - m_at >= count; }
    const uint8_t* Take(size_t count) {
        const uint8_t* at = m_bytes.data() + m_at;
        m_at += count;
        return at;
    }
    size_t Position() const { return m_at; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
};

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
    if (length == 0) {
        return HashPart(e);
    }
    const auto at = [&](size_t i) { return static_cast<uint8_t>(n[i]); };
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
        byte3 = static_cast<uint8_t>(((kind & 0xFC) << 5) + byte3);
        byte0 = static_cast<uint8_t>(((kind & 0xFE) << 6) + byte0);
        byte1 = static_cast<uint8_t>((kind << 7) + byte1);
    }
    const uint32_t low = static_cast<uint32_t>(byte0) | static_cast<uint32_t>(byte1) << 8 |
                         static_cast<uint32_t>(byte2) << 16 | static_cast<uint32_t>(byte3) << 24;
    const uint32_t middle = length > 3 ? HashPart(n.substr(1, length - 3)) : 0;
    const uint32_t high = middle + HashPart(e);
    return static_cast<uint64_t>(high) << 32 | low;
}

std::string Counted(uint64_t value, const char* what) {
    return std::to_string(value) + " " + what;
}

bool Unzip(const uint8_t* packed, size_t size, CByteBuffer& data) {
    uLongf produced = data.GetLength();
    uLong consumed = size;
    return uncompress2(data.GetData(), &produced, packed, &consumed) == Z_OK &&
           produced == data.GetLength();
}

struct CLz4Context {
    void operator()(LZ4F_dctx* context) const { LZ4F_freeDecompressionContext(context); }
};

// One whole LZ4 frame that unpacks to exactly data's length.
bool UnpackLz4Frame(const uint8_t* packed, size_t size, CByteBuffer& data) {
    LZ4F_dctx* raw = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&raw, LZ4F_VERSION))) {
        return false;
    }
    const std::unique_ptr<LZ4F_dctx, CLz4Context> context(raw);
    size_t in = 0;
    size_t out = 0;
    for (;;) {
        size_t room = data.GetLength() - out;
        size_t taken = size - in;
        const size_t hint = LZ4F_decompress(context.get(), data.GetData() + out, &room, packed + in,
                                            &taken, nullptr);
        if (LZ4F_isError(hint)) {
            return false;
        }
        in += taken;
        out += room;
        if (hint == 0) {
            return out == data.GetLength();
        }
        // Input used up before the frame's end, or a step without progress: never loops.
        if (in == size || (taken == 0 && room == 0)) {
            return false;
        }
    }
}

} // namespace

std::string GameName(std::string_view name) {
    std::string result(name);
    for (char& c : result) {
        c = GameNameChar(c);
    }
    return result;
}

uint64_t BsaFolderHash(std::string_view folder) {
    return NameHash(GameName(folder), {});
}

uint64_t BsaFileHash(std::string_view file) {
    const std::string name = GameName(file);
    const size_t dot = name.rfind('.');
    const std::string_view whole(name);
    if (dot == std::string::npos) {
        return NameHash(whole, {});
    }
    return NameHash(whole.substr(0, dot), whole.substr(dot));
}

bool CBsaArchive::Fail(std::string& error, const std::string& reason) const {
    error = m_path + ": " + reason;
    return false;
}

bool CBsaArchive::ReadAt(uint64_t offset, void* data, size_t size) const {
    return ReadFullyAt(m_fd.Get(), static_cast<uint8_t*>(data), size, offset);
}

bool CBsaArchive::Open(const std::string& path, std::string& error) {
    m_path = path;
    m_files.clear();
    // Non-blocking, so that a named pipe or a device cannot hold the open; checked as opened.
    m_fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (m_fd.Get() < 0 || ::fstat(m_fd.Get(), &info) != 0) {
        return Fail(error, std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return Fail(error, "not a regular file");
    }
    m_size = static_cast<uint64_t>(info.st_size);
    const auto readFailure = [&](const char* what) {
        const std::string reason = errno != 0 ? std::strerror(errno) : "the file ends early";
        return Fail(error, std::string("cannot read the ") + what + ": " + reason);
    };

    uint8_t header[kHeaderSize];
    if (m_size < kHeaderSize) {
        return Fail(error, "shorter than an archive header (" + Counted(m_size, "bytes") + ")");
    }
    if (!ReadAt(0, header, kHeaderSize)) {
        return readFailure("header");
    }
    if (std::memcmp(header, "BSA\0", 4) != 0) {
        return Fail(error, "not a BSA archive");
    }
    m_version = Le32(header + 4);
    const uint32_t recordsAt = Le32(header + 8);
    m_flags = Le32(header + 12);
    const uint32_t folderCount = Le32(header + 16);
    const uint32_t fileCount = Le32(header + 20);
    const uint32_t folderNamesLength = Le32(header + 24);
    const uint32_t fileNamesLength = Le32(header + 28);
    if (m_version != kBsaOblivion && m_version != kBsaFallout3 && m_version != kBsaSkyrimSe) {
        return Fail(error, "archive version " + std::to_string(m_version) +
                               " is not read (103, 104 and 105 are)");
    }
    if ((m_flags & kBigEndian) != 0) {
        return Fail(error, "a big-endian (Xbox 360) archive, which is not read");
    }
    if ((m_flags & kFolderNames) == 0 || (m_flags & kFileNames) == 0) {
        return Fail(error, "the archive stores no folder or file names");
    }

    // Every part's extent, in 64 bits, against the archive's size before anything is read.
    const uint64_t folderRecordSize = m_version == kBsaSkyrimSe ? 24 : 16;
    const uint64_t folderRecordsEnd =
        static_cast<uint64_t>(recordsAt) + folderRecordSize * folderCount;
    const uint64_t fileRecordsEnd = folderRecordsEnd + folderCount + folderNamesLength +
                                    static_cast<uint64_t>(kFileRecordSize) * fileCount;
    const uint64_t namesEnd = fileRecordsEnd + fileNamesLength;
    const std::string sizeText = " (" + Counted(m_size, "bytes") + ")";
    if (recordsAt < kHeaderSize) {
        return Fail(error, "the folder records start inside the header");
    }
    if (folderRecordsEnd > m_size) {
        return Fail(error, Counted(folderCount, "folder records") + " at offset " +
                               std::to_string(recordsAt) + " run past the end of the archive" +
                               sizeText);
    }
    if (fileRecordsEnd > m_size) {
        return Fail(error, Counted(fileCount, "file records") + " and " +
                               Counted(folderNamesLength, "bytes of folder names") +
                               " run past the end of the archive" + sizeText);
    }
    if (namesEnd > m_size) {
        return Fail(error, Counted(fileNamesLength, "bytes of file names") +
                               " run past the end of the archive" + sizeText);
    }

    std::vector<uint8_t> folderRecords(folderRecordsEnd - recordsAt);
    std::vector<uint8_t> fileRecords(fileRecordsEnd - folderRecordsEnd);
    std::vector<uint8_t> names(fileNamesLength);
    if (!ReadAt(recordsAt, folderRecords.data(), folderRecords.size()) ||
        !ReadAt(folderRecordsEnd, fileRecords.data(), fileRecords.size()) ||
        !ReadAt(fileRecordsEnd, names.data(), names.size())) {
        return readFailure("records");
    }

    m_files.reserve(fileCount);
    const bool compressedByDefault = (m_flags & kCompressedByDefault) != 0;
    CCursor records(fileRecords);
    size_t nameAt = 0;
    for (uint32_t folder = 0; folder < folderCount; ++folder) {
        const uint8_t* record = folderRecords.data() + folder * folderRecordSize;
        const uint64_t folderHash = Le64(record);
        const uint32_t count = Le32(record + 8);
        if (count > fileCount - m_files.size()) {
            return Fail(error, "folder " + std::to_string(folder) + " counts " +
                                   Counted(count, "files") + ", more than the header's " +
                                   Counted(fileCount, "files") + " left");
        }
        // The name: a length byte counting the closing zero, then the bytes with the zero.
        if (!records.Has(1)) {
            return Fail(error, "the folder names are longer than the header says");
        }
        const uint8_t nameLength = *records.Take(1);
        if (nameLength == 0 || !records.Has(nameLength)) {
            return Fail(error, "the name of folder " + std::to_string(folder) +
                                   " is empty or longer than the header says");
        }
        const uint8_t* folderName = records.Take(nameLength);
        if (folderName[nameLength - 1] != 0) {
            return Fail(error,
                        "the name of folder " + std::to_string(folder) + " does not end in a zero");
        }
        const std::string folderText(reinterpret_cast<const char*>(folderName),
                                     std::strlen(reinterpret_cast<const char*>(folderName)));
        if (!records.Has(static_cast<size_t>(count) * kFileRecordSize)) {
            return Fail(error, "the file records of folder " + folderText +
                                   " run past the lengths the header gives");
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* file = records.Take(kFileRecordSize);
            // An empty block has no data pointer to search from.
            const auto end = nameAt < names.size()
                                 ? static_cast<const uint8_t*>(
                                       std::memchr(names.data() + nameAt, 0, names.size() - nameAt))
                                 : nullptr;
            if (end == nullptr) {
                return Fail(error, "the file name block holds fewer names than the " +
                                       Counted(fileCount, "files") + " the header gives");
            }
            BsaFile entry;
            const auto* start = reinterpret_cast<const char*>(names.data() + nameAt);
            entry.name = folderText + "\\" + std::string(start, reinterpret_cast<const char*>(end));
            nameAt = static_cast<size_t>(end - names.data()) + 1;
            entry.folderHash = folderHash;
            entry.fileHash = Le64(file);
            const uint32_t size = Le32(file + 8);
            entry.size = size & kSizeMask;
            entry.compressed = compressedByDefault != ((size & kSizeCompressionBit) != 0);
            entry.offset = Le32(file + 12);
            m_files.push_back(std::move(entry));
        }
    }
    if (records.Position() != fileRecords.size()) {
        return Fail(error, "the folder names take other lengths than the header's " +
                               Counted(folderNamesLength, "bytes"));
    }
    if (m_files.size() != fileCount) {
        return Fail(error, "the folders hold " + Counted(m_files.size(), "files") +
                               ", the header gives " + std::to_string(fileCount));
    }
    return true;
}

bool CBsaArchive::Read(size_t index, CByteBuffer& data, std::string& error) const {
    if (index >= m_files.size()) {
        return Fail(error, "no file " + std::to_string(index));
    }
    const BsaFile& file = m_files[index];
    const auto fail = [&](const std::string& reason) {
        return Fail(error, file.name + ": " + reason);
    };
    if (static_cast<uint64_t>(file.offset) + file.size > m_size) {
        return fail(Counted(file.size, "bytes") + " at offset " + std::to_string(file.offset) +
                    " run past the end of the archive (" + Counted(m_size, "bytes") + ")");
    }
    std::vector<uint8_t> stored(file.size);
    if (!ReadAt(file.offset, stored.data(), stored.size())) {
        return fail(std::string("cannot read the data: ") +
                    (errno != 0 ? std::strerror(errno) : "the file ends early"));
    }
    size_t at = 0;
    if (m_version != kBsaOblivion && (m_flags & kEmbeddedNames) != 0) {
        // The full path in front of the data: a length byte and the bytes.
        if (stored.empty() || stored[0] >= stored.size()) {
            return fail("the path in front of the data runs past the file's size");
        }
        at = 1 + static_cast<size_t>(stored[0]);
    }
    const size_t left = stored.size() - at;
    if (!file.compressed) {
        if (!data.Resize(static_cast<uint32_t>(left))) {
            return fail("the memory cannot hold the file");
        }
        if (left > 0) {
            std::memcpy(data.GetData(), stored.data() + at, left);
        }
        return true;
    }
    if (left < 4) {
        return fail("the compressed data has no unpacked size");
    }
    const uint32_t unpacked = Le32(stored.data() + at);
    at += 4;
    const uint64_t packed = stored.size() - at;
    const bool lz4 = m_version == kBsaSkyrimSe;
    if (unpacked > kMaxBsaUnpackedSize ||
        unpacked > (packed + 64) * (lz4 ? kMaxLz4Ratio : kMaxZlibRatio)) {
        return fail("an unpacked size of " + Counted(unpacked, "bytes") + " from " +
                    Counted(packed, "bytes") + " is not possible");
    }
    if (!data.Resize(unpacked)) {
        return fail("the memory cannot hold the file");
    }
    if (unpacked == 0) {
        return true;
    }
    const bool unpackedWell = lz4 ? UnpackLz4Frame(stored.data() + at, packed, data)
                                  : Unzip(stored.data() + at, packed, data);
    if (!unpackedWell) {
        return fail(std::string("the ") + (lz4 ? "LZ4 frame" : "zlib data") +
                    " does not unpack to the " + Counted(unpacked, "bytes") + " given");
    }
    return true;
}
