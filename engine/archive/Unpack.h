#pragma once

#include "ArchiveFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The codecs archives pack files with.
enum class PackedKind {
    Zlib,     // a zlib stream with its header (the Xbox ones with a small window too)
    Lz4Frame, // one LZ4 frame
};

// What the kind is called in a reason: "zlib data", "LZ4 frame".
const char* PackedKindName(PackedKind kind);

// Unpacks the packed bytes at offset in the archive into out, which they must fill exactly
// (size is a file's, so at most kMaxUnpackedFileSize).
// The packed bytes are read a piece at a time, so that only the unpacked file is held. False
// with the reason when they cannot be read or do not unpack to exactly size bytes.
bool UnpackAt(const CArchiveFile& file, uint64_t offset, uint64_t packed, PackedKind kind,
              uint8_t* out, size_t size, std::string& reason);
