#pragma once

// Writes small BA2 archives for the tests: general archives of plain and zlib-packed files and
// texture archives of chunked textures, versions 1, 7 and 8, laid out as the game's are (header,
// records, data, name table). It also says where each count, offset and length lies, so that
// tests can damage them.

#include "BsaWriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ba2 {

// A part of a texture: some of its mipmaps.
struct Chunk {
    std::string data;        // the bytes as unpacked
    bool compressed = false; // stored as a zlib stream
};

struct File {
    File() = default;
    // A general archive's file.
    File(std::string name_, std::string data_, bool compressed_ = false)
        : name(std::move(name_)), data(std::move(data_)), compressed(compressed_) {}

    std::string name;        // as the name table holds it
    std::string data;        // a general archive's file, as unpacked
    bool compressed = false; // a general archive's file stored as a zlib stream
    // A texture archive's file: what its record says and its chunks.
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t mips = 1;
    uint8_t format = 0; // DXGI_FORMAT
    bool cubeMap = false;
    std::vector<Chunk> chunks;
};

struct Options {
    uint32_t version = 1;
    bool textures = false; // DX10, else GNRL
};

// Where the written archive keeps each number a reader must check.
struct Layout {
    std::vector<uint8_t> bytes;
    static constexpr size_t kFileCount = 12; // u32
    static constexpr size_t kNamesAt = 16;   // u64 offset of the name table
    std::vector<size_t> nameLengths;         // u16 in front of each name
    std::vector<size_t> chunkCounts;         // u8 of each texture record
    std::vector<size_t> chunkHeaderSizes;    // u16 of each texture record
    std::vector<size_t> offsets;             // u64 data offset of each chunk (a general file's)
    std::vector<size_t> packedSizes;         // u32 of each chunk
    std::vector<size_t> unpackedSizes;       // u32 of each chunk

    std::string Text() const { return {bytes.begin(), bytes.end()}; }
};

inline void AddLe16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void PutLe64(std::vector<uint8_t>& out, size_t at, uint64_t value) {
    bsa::PutLe32(out, at, static_cast<uint32_t>(value));
    bsa::PutLe32(out, at + 4, static_cast<uint32_t>(value >> 32));
}

inline Layout Write(const std::vector<File>& files, const Options& options = {}) {
    Layout layout;
    std::vector<uint8_t>& out = layout.bytes;
    for (const char c : std::string("BTDX")) {
        out.push_back(static_cast<uint8_t>(c));
    }
    bsa::AddLe32(out, options.version);
    for (const char c : std::string(options.textures ? "DX10" : "GNRL")) {
        out.push_back(static_cast<uint8_t>(c));
    }
    bsa::AddLe32(out, static_cast<uint32_t>(files.size()));
    bsa::AddLe64(out, 0);
    // The records, with their data's places left open.
    std::vector<const Chunk*> chunks;
    std::vector<Chunk> general(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const File& file = files[i];
        bsa::AddLe32(out, 0); // name hash: no reader needs it
        for (int c = 0; c < 4; ++c) {
            out.push_back(0); // extension
        }
        bsa::AddLe32(out, 0); // folder hash
        const auto addChunk = [&](const Chunk& chunk) {
            layout.offsets.push_back(out.size());
            bsa::AddLe64(out, 0);
            layout.packedSizes.push_back(out.size());
            bsa::AddLe32(out, 0);
            layout.unpackedSizes.push_back(out.size());
            bsa::AddLe32(out, 0);
            chunks.push_back(&chunk);
        };
        if (!options.textures) {
            bsa::AddLe32(out, 0x00100100);
            general[i] = {file.data, file.compressed};
            addChunk(general[i]);
            bsa::AddLe32(out, 0xBAADF00D);
            continue;
        }
        out.push_back(0);
        layout.chunkCounts.push_back(out.size());
        out.push_back(static_cast<uint8_t>(file.chunks.size()));
        layout.chunkHeaderSizes.push_back(out.size());
        AddLe16(out, 24);
        AddLe16(out, file.height);
        AddLe16(out, file.width);
        out.push_back(file.mips);
        out.push_back(file.format);
        out.push_back(file.cubeMap ? 1 : 0);
        out.push_back(8); // tile mode
        for (const Chunk& chunk : file.chunks) {
            addChunk(chunk);
            AddLe16(out, 0);
            AddLe16(out, static_cast<uint16_t>(file.mips - 1));
            bsa::AddLe32(out, 0xBAADF00D);
        }
    }
    for (size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& chunk = *chunks[i];
        const std::string stored =
            chunk.compressed ? bsa::Pack(chunk.data, kBsaFallout3) : chunk.data;
        PutLe64(out, layout.offsets[i], out.size());
        bsa::PutLe32(out, layout.packedSizes[i],
                     chunk.compressed ? static_cast<uint32_t>(stored.size()) : 0);
        bsa::PutLe32(out, layout.unpackedSizes[i], static_cast<uint32_t>(chunk.data.size()));
        out.insert(out.end(), stored.begin(), stored.end());
    }
    PutLe64(out, Layout::kNamesAt, out.size());
    for (const File& file : files) {
        layout.nameLengths.push_back(out.size());
        AddLe16(out, static_cast<uint16_t>(file.name.size()));
        out.insert(out.end(), file.name.begin(), file.name.end());
    }
    return layout;
}

} // namespace ba2
