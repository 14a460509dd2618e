#pragma once

#include "AsciiCase.h"
#include "ByteBuffer.h"
#include "FileDescriptor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Archive versions: Oblivion; Fallout 3, New Vegas and Skyrim; Skyrim Special Edition.
inline constexpr uint32_t kBsaOblivion = 103;
inline constexpr uint32_t kBsaFallout3 = 104;
inline constexpr uint32_t kBsaSkyrimSe = 105;

// No file of a model or texture archive unpacks to more than this; a larger size is damage.
inline constexpr uint32_t kMaxBsaUnpackedSize = 512u << 20;

// One file of an archive, as its records describe it.
struct BsaFile {
    std::string name;        // folder\file, as stored
    uint64_t folderHash = 0; // the hash the folder record stores
    uint64_t fileHash = 0;   // the hash the file record stores
    uint32_t offset = 0;     // start of the file's data in the archive
    uint32_t size = 0;       // bytes stored, without the compression bit
    bool compressed = false; // the archive's default, inverted by the record's bit 30
};

// A name's character as the game compares names: ASCII lower case, '/' as '\'.
constexpr char GameNameChar(char c) {
    return c == '/' ? '\\' : AsciiLower(c);
}
std::string GameName(std::string_view name);

// The hash of a folder name (whole) or of a file name (stem, then extension), computed over
// GameName(name).
uint64_t BsaFolderHash(std::string_view folder);
uint64_t BsaFileHash(std::string_view file);

// A BSA archive of version 103, 104 or 105, read from its file. Open reads the header, the
// records and the name block, never the file data; every count, offset and length is checked
// against the archive's size before it is used, so a damaged archive fails with a reason that
// names it and nothing is read outside it. Reading files afterwards uses positioned reads on
// the open descriptor: several threads may read from one archive at once.
class CBsaArchive {
public:
    CBsaArchive() = default;
    CBsaArchive(const CBsaArchive&) = delete;
    CBsaArchive& operator=(const CBsaArchive&) = delete;

    // False with error set to "PATH: reason".
    bool Open(const std::string& path, std::string& error);

    const std::string& Path() const { return m_path; }
    uint32_t Version() const { return m_version; }
    // In record order: folders and the files within each as the archive stores them.
    const std::vector<BsaFile>& Files() const { return m_files; }

    // The unpacked bytes of Files()[index] into data; false with error set to "PATH: NAME:
    // reason" when the stored data does not lie inside the archive or does not unpack.
    bool Read(size_t index, CByteBuffer& data, std::string& error) const;

private:
    bool ReadAt(uint64_t offset, void* data, size_t size) const;
    bool Fail(std::string& error, const std::string& reason) const;

    std::string m_path;
    CFileDescriptor m_fd;
    uint64_t m_size = 0;
    uint32_t m_version = 0;
    uint32_t m_flags = 0;
    std::vector<BsaFile> m_files;
};
