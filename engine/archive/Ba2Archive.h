#pragma once

#include "Archive.h"
#include "DdsHeader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTableReader;

// A BA2 archive (Fallout 4, Fallout 76) of version 1, 7 or 8: general files (GNRL) or
// textures (DX10). A texture is read as a .dds file: a header written from its record, then its
// chunks in order. Its tables are read a piece at a time and kept about as small as the archive
// has them: the names one after the other, and no more per file and per chunk than its record.
class CBa2Archive final : public CArchive {
public:
    // The archive in file, or null with the failure.
    static std::unique_ptr<CArchive> Open(CArchiveFile file, Failure& failure);

    uint32_t Version() const { return m_version; }
    bool Textures() const { return m_textures; }
    // What the record of a texture (in a DX10 archive) says of it.
    DdsTexture Texture(size_t index) const;

    size_t Count() const override { return m_entries.size(); }
    void NameOf(size_t index, std::string& name) const override;
    bool UnpackedSize(size_t index, uint64_t& size, Failure& failure) const override;

private:
    struct Header {
        uint32_t fileCount = 0;
        uint64_t namesAt = 0; // the name table's offset
    };
    struct Entry {
        uint32_t nameAt = 0; // in m_names
        uint16_t nameLength = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint8_t mips = 0;
        uint8_t format = 0;
        uint8_t cubeMap = 0;
        uint8_t chunkCount = 0;
        uint32_t firstChunk = 0; // in m_chunks
    };
    struct Chunk {
        uint64_t offset = 0;
        uint32_t packed = 0; // 0: stored as it is
        uint32_t unpacked = 0;
    };

    explicit CBa2Archive(CArchiveFile file) : CArchive(std::move(file)) {}

    bool ReadHeader(Header& header, Failure& failure);
    bool CheckExtents(const Header& header, Failure& failure) const;
    bool ReadNames(const Header& header, Failure& failure);
    bool ReadRecords(Failure& failure);
    bool ReadGeneralRecord(CTableReader& reader, size_t file, Failure& failure);
    bool ReadTextureRecord(CTableReader& reader, size_t file, Failure& failure);
    // After a step of the record reader failed: the system's reason, or the records ran past
    // the archive's end.
    Failure CutShort(size_t file) const;
    bool CheckSharing(Failure& failure) const;

    bool Unpack(size_t index, CByteBuffer& data, Failure& failure) const override;

    uint32_t m_version = 0;
    bool m_textures = false;
    std::string m_names; // every name, one after the other
    std::vector<Entry> m_entries;
    std::vector<Chunk> m_chunks;
};
