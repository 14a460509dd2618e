#pragma once

#include "Archive.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Archive versions: Oblivion; Fallout 3, New Vegas and Skyrim; Skyrim Special Edition.
inline constexpr uint32_t kBsaOblivion = 103;
inline constexpr uint32_t kBsaFallout3 = 104;
inline constexpr uint32_t kBsaSkyrimSe = 105;

// The hash of a folder name (whole) or of a file name (stem, then extension), computed over
// GameName(name).
uint64_t BsaFolderHash(std::string_view folder);
uint64_t BsaFileHash(std::string_view file);

// Where a file of a BSA archive keeps its data, as its record says.
struct BsaRecord {
    uint32_t offset = 0;     // start of the file's data in the archive
    uint32_t size = 0;       // bytes stored, without the compression bit
    bool compressed = false; // the archive's default, inverted by the record's bit 30
};

class CTableReader;

// A BSA archive of version 103, 104 or 105. Its tables are read a piece at a time and kept as
// the archive has them: the name block whole, a record of 16 bytes per file, so that an archive
// costs about what its tables take on disk.
class CBsaArchive final : public CArchive {
public:
    // The archive in file, or null with the failure.
    static std::unique_ptr<CArchive> Open(CArchiveFile file, Failure& failure);

    uint32_t Version() const { return m_version; }
    BsaRecord Record(size_t index) const;

    size_t Count() const override { return m_entries.size(); }
    void NameOf(size_t index, std::string& name) const override;
    bool UnpackedSize(size_t index, uint64_t& size, Failure& failure) const override;

private:
    struct Header {
        uint32_t recordsAt = 0; // offset of the folder records
        uint32_t folderCount = 0;
        uint32_t fileCount = 0;
        uint32_t folderNamesLength = 0; // with their zeros, without their length bytes
        uint32_t fileNamesLength = 0;   // with their zeros
        // Where the parts end, worked out from the counts.
        uint64_t folderRecordsEnd = 0;
        uint64_t fileRecordsEnd = 0;
        uint64_t namesEnd = 0;
    };
    struct Folder {
        uint32_t nameAt;     // in m_folderNames
        uint32_t nameLength; // without the zero
    };
    struct Entry {
        uint32_t nameAt; // in m_fileNames
        uint32_t folder; // in m_folders
        uint32_t size;   // as the record stores it, with the compression bit
        uint32_t offset; // of the data
    };
    // A file's stored bytes past the path some archives put in front of them.
    struct Stored {
        uint64_t at = 0;    // their offset
        uint64_t bytes = 0; // their count
        uint64_t unpacked = 0;
        bool compressed = false;
    };

    explicit CBsaArchive(CArchiveFile file) : CArchive(std::move(file)) {}

    bool ReadHeader(Header& header, Failure& failure);
    bool CheckExtents(Header& header, Failure& failure) const;
    bool ReadFileNames(const Header& header, Failure& failure);
    bool ReadFolderCounts(const Header& header, std::vector<uint32_t>& counts,
                          Failure& failure) const;
    bool ReadFileRecords(const Header& header, const std::vector<uint32_t>& counts,
                         Failure& failure);
    bool ReadFolderName(CTableReader& reader, uint32_t folder, Failure& failure);
    bool ReadFolderFiles(CTableReader& reader, uint32_t folder, uint32_t count, size_t first,
                         Failure& failure);
    // After a step of a reader failed: the system's reason, or the table ended before reason.
    Failure CutShort(const std::string& reason) const;
    bool CheckSharing(Failure& failure) const;

    bool Locate(size_t index, Stored& stored, Failure& failure) const;
    bool Unpack(size_t index, CByteBuffer& data, Failure& failure) const override;

    uint32_t m_version = 0;
    uint32_t m_flags = 0;
    std::string m_folderNames; // every folder's name, one after the other
    std::vector<Folder> m_folders;
    std::string m_fileNames;      // the name block, each name with its closing zero
    std::vector<Entry> m_entries; // in record order
};
