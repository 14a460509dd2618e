#pragma once

#include "ArchiveFile.h"
#include "ByteBuffer.h"
#include "Failure.h"
#include "GameName.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// No file of a model or texture archive unpacks to more than this; a larger size is damage.
inline constexpr uint64_t kMaxUnpackedFileSize = 512u << 20;

// The best ratio zlib reaches (LZ4's is lower): more unpacked from fewer packed bytes cannot
// come from real data.
inline constexpr uint64_t kMaxZlibRatio = 1032;

// An archive of game files, read from its file: the names of its files (folder\file, as
// stored), their unpacked sizes and their bytes. Opening reads the tables, never the files'
// data; every count, offset and length is checked against the archive's size before it is
// used, so a damaged archive fails with a reason that names it and nothing is read outside it.
// Reading files afterwards uses positioned reads: several threads may read from one archive
// at once.
class CArchive {
public:
    virtual ~CArchive() = default;
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    const std::string& Path() const { return m_file.Path(); }

    // The files in the order the archive lists them.
    virtual size_t Count() const = 0;
    // The name of file index, written into name (whose memory is reused, so that listing a
    // large archive costs no allocation per name).
    virtual void NameOf(size_t index, std::string& name) const = 0;
    std::string Name(size_t index) const;
    // The file's size when unpacked; false with the failure when its records are damaged.
    virtual bool UnpackedSize(size_t index, uint64_t& size, Failure& failure) const = 0;

    // The unpacked bytes of file index into data; false with the failure (the archive's path,
    // then "NAME: reason") when its data does not lie inside the archive or does not unpack.
    bool Read(size_t index, CByteBuffer& data, Failure& failure) const;

    // The first file whose name is name as the game compares names; Count() when there is none.
    size_t Find(std::string_view name) const;

protected:
    explicit CArchive(CArchiveFile file) : m_file(std::move(file)) {}

    const CArchiveFile& File() const { return m_file; }
    // A failure of file index: the archive's path, then the file's name (control bytes shown as
    // \xHH) and the reason.
    Failure FileFailure(size_t index, const std::string& reason) const;
    // Sets data's length to size, the file's unpacked size; false with the failure when that
    // passes kMaxUnpackedFileSize or the memory cannot hold it.
    bool Allocate(size_t index, uint64_t size, CByteBuffer& data, Failure& failure) const;

private:
    // Read for an index that exists.
    virtual bool Unpack(size_t index, CByteBuffer& data, Failure& failure) const = 0;

    CArchiveFile m_file;
};
