#pragma once

// Writes small BSA archives for the tests: folders and the files within each sorted by their
// hashes, plain and compressed files, versions 103, 104 and 105, as the game's archives lay
// them out, and records that share another's data as packers that store a file once write
// them. It also says where each count, offset and hash lies, so that tests can damage them.

#include "BsaArchive.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <lz4frame.h>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

namespace bsa {

struct File {
    File(std::string name_, std::string data_, bool compressed_ = false,
         std::string sameDataAs_ = {})
        : name(std::move(name_)), data(std::move(data_)), compressed(compressed_),
          sameDataAs(std::move(sameDataAs_)) {}

    std::string name;        // folder\file
    std::string data;        // the bytes as unpacked
    bool compressed = false; // stored compressed (the record's bit 30 when not the default)
    std::string sameDataAs;  // the name of a file whose stored data this one's record points at
};

struct Options {
    uint32_t version = kBsaOblivion;
    bool compressedByDefault = false; // archive flag 0x4
    bool embedNames = false;          // archive flag 0x100 (104 and 105)
};

// Where the written archive keeps each number a reader must check.
struct Layout {
    std::vector<uint8_t> bytes;
    std::vector<size_t> folderCounts;  // u32 file count of each folder record
    std::vector<size_t> folderLengths; // u8 length in front of each folder name
    std::vector<size_t> fileSizes;     // u32 size of each file record, in record order
    std::vector<size_t> fileOffsets;   // u32 data offset of each file record
    std::vector<size_t> fileHashes;    // u64 name hash of each file record
    std::vector<size_t> folderHashOf;  // u64 hash of the folder record of each file record
    std::vector<std::string> order;    // full names in record order

    std::string Text() const { return {bytes.begin(), bytes.end()}; }
};

inline void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline void AddLe32(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    PutLe32(out, out.size() - 4, value);
}

inline void AddLe64(std::vector<uint8_t>& out, uint64_t value) {
    AddLe32(out, static_cast<uint32_t>(value));
    AddLe32(out, static_cast<uint32_t>(value >> 32));
}

inline std::string Pack(const std::string& data, uint32_t version) {
    std::string packed;
    if (version == kBsaSkyrimSe) {
        packed.resize(LZ4F_compressFrameBound(data.size(), nullptr));
        const size_t size =
            LZ4F_compressFrame(packed.data(), packed.size(), data.data(), data.size(), nullptr);
        if (LZ4F_isError(size)) {
            throw std::runtime_error("LZ4F_compressFrame failed");
        }
        packed.resize(size);
    } else {
        uLongf size = compressBound(data.size());
        packed.resize(size);
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                      reinterpret_cast<const Bytef*>(data.data()), data.size(), 9) != Z_OK) {
            throw std::runtime_error("compress2 failed");
        }
        packed.resize(size);
    }
    return packed;
}

inline Layout Write(const std::vector<File>& files, const Options& options = {}) {
    struct Entry {
        uint64_t hash;
        std::string file;
        const File* source;
    };
    struct Folder {
        std::string name;
        std::vector<Entry> files;
    };
    std::map<uint64_t, Folder> folders;
    for (const File& file : files) {
        const size_t slash = file.name.rfind('\\');
        const std::string folder = file.name.substr(0, slash);
        const std::string name = file.name.substr(slash + 1);
        Folder& entry = folders[BsaFolderHash(folder)];
        entry.name = folder;
        entry.files.push_back({BsaFileHash(name), name, &file});
    }
    uint32_t folderNamesLength = 0;
    uint32_t fileNamesLength = 0;
    for (auto& [hash, folder] : folders) {
        std::sort(folder.files.begin(), folder.files.end(),
                  [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
        folderNamesLength += static_cast<uint32_t>(folder.name.size() + 1);
        for (const Entry& entry : folder.files) {
            fileNamesLength += static_cast<uint32_t>(entry.file.size() + 1);
        }
    }
    const bool se = options.version == kBsaSkyrimSe;
    uint32_t flags = 0x3;
    flags |= options.compressedByDefault ? 0x4 : 0;
    flags |= options.embedNames ? 0x100 : 0;

    Layout layout;
    std::vector<uint8_t>& out = layout.bytes;
    // The file id as a field: an insert of four bytes into the empty vector draws a false
    // overflow warning from GCC 12.
    AddLe32(out, 0x00415342);
    for (const uint32_t field :
         {options.version, 36u, flags, static_cast<uint32_t>(folders.size()),
          static_cast<uint32_t>(files.size()), folderNamesLength, fileNamesLength, 0u}) {
        AddLe32(out, field);
    }
    std::vector<size_t> folderOffsets;
    std::vector<size_t> folderHashes;
    for (const auto& [hash, folder] : folders) {
        folderHashes.push_back(out.size());
        AddLe64(out, hash);
        layout.folderCounts.push_back(out.size());
        AddLe32(out, static_cast<uint32_t>(folder.files.size()));
        if (se) {
            AddLe32(out, 0);
        }
        folderOffsets.push_back(out.size());
        if (se) {
            AddLe64(out, 0);
        } else {
            AddLe32(out, 0);
        }
    }
    std::vector<const Entry*> order;
    size_t folderIndex = 0;
    for (const auto& [hash, folder] : folders) {
        // A folder record points at its name, counted as if the file names came first.
        const uint32_t at = static_cast<uint32_t>(out.size()) + fileNamesLength;
        PutLe32(out, folderOffsets[folderIndex++], at);
        layout.folderLengths.push_back(out.size());
        out.push_back(static_cast<uint8_t>(folder.name.size() + 1));
        out.insert(out.end(), folder.name.begin(), folder.name.end());
        out.push_back(0);
        for (const Entry& entry : folder.files) {
            layout.folderHashOf.push_back(folderHashes[folderIndex - 1]);
            layout.fileHashes.push_back(out.size());
            AddLe64(out, entry.hash);
            layout.fileSizes.push_back(out.size());
            AddLe32(out, 0);
            layout.fileOffsets.push_back(out.size());
            AddLe32(out, 0);
            order.push_back(&entry);
            layout.order.push_back(folder.name + "\\" + entry.file);
        }
    }
    for (const Entry* entry : order) {
        out.insert(out.end(), entry->file.begin(), entry->file.end());
        out.push_back(0);
    }
    std::map<std::string, size_t> recordOf; // full name -> record
    for (size_t i = 0; i < order.size(); ++i) {
        recordOf[order[i]->source->name] = i;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        const File& file = *order[i]->source;
        if (!file.sameDataAs.empty()) {
            continue;
        }
        std::string stored;
        if (options.embedNames && options.version != kBsaOblivion) {
            stored.push_back(static_cast<char>(file.name.size()));
            stored += file.name;
        }
        if (file.compressed) {
            std::vector<uint8_t> size;
            AddLe32(size, static_cast<uint32_t>(file.data.size()));
            stored.append(size.begin(), size.end());
            stored += Pack(file.data, options.version);
        } else {
            stored += file.data;
        }
        uint32_t size = static_cast<uint32_t>(stored.size());
        if (file.compressed != options.compressedByDefault) {
            size |= 0x40000000;
        }
        PutLe32(out, layout.fileSizes[i], size);
        PutLe32(out, layout.fileOffsets[i], static_cast<uint32_t>(out.size()));
        out.insert(out.end(), stored.begin(), stored.end());
    }
    for (size_t i = 0; i < order.size(); ++i) {
        if (const std::string& shared = order[i]->source->sameDataAs; !shared.empty()) {
            const size_t from = recordOf.at(shared);
            std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(layout.fileSizes[from]), 8,
                        out.begin() + static_cast<std::ptrdiff_t>(layout.fileSizes[i]));
        }
    }
    return layout;
}

} // namespace bsa
