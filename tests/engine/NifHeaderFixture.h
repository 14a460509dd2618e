#pragma once

#include "ByteOrder.h"
#include "NifFixture.h"
#include "NifHeader.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Hand-made NIF files with a header laid out field by field, and the check that a rewritten
// one still holds together.
namespace niffixture {

inline constexpr uint32_t kOblivion = 0x14000005;    // 20.0.0.5
inline constexpr uint32_t kStringTable = 0x14010003; // 20.1.0.3
inline constexpr uint32_t kBethesda = 0x14020007;    // 20.2.0.7

struct Model {
    uint32_t version = kBethesda;
    uint32_t userVersion = 11; // Fallout 3 and New Vegas
    uint32_t bsVersion = 34;
    uint8_t endian = 1;
    std::optional<uint32_t> fieldVersion;    // the Version field, when it is not the line's
    std::optional<uint32_t> maxStringLength; // when not the longest string's length
    std::vector<std::string> strings;        // the header's string table (from 20.1.0.1)
    std::vector<std::string> blocks;         // each block's bytes
};

inline Model Skyrim() {
    Model model;
    model.userVersion = 12;
    model.bsVersion = 83;
    return model;
}

inline Model WithoutBlockSizes() {
    Model model;
    model.version = kStringTable;
    model.userVersion = 0;
    return model;
}

inline std::string Le16(uint16_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

inline std::string U32(uint32_t value) {
    return fixture::Le32(static_cast<int32_t>(value));
}

inline std::string Str32(const std::string& text) {
    return U32(static_cast<uint32_t>(text.size())) + text;
}

// A string of the BS header: a u8 length counting the closing zero, the bytes and the zero.
inline std::string Str8(const std::string& text) {
    return static_cast<char>(text.size() + 1) + text + '\0';
}

inline std::string VersionText(uint32_t version) {
    return std::to_string(version >> 24) + "." + std::to_string(version >> 16 & 0xFF) + "." +
           std::to_string(version >> 8 & 0xFF) + "." + std::to_string(version & 0xFF);
}

// Everything before the first block.
inline std::string Header(const Model& model) {
    const uint32_t version = model.version;
    std::string out = "Gamebryo File Format, Version " + VersionText(version) + "\n";
    out += U32(model.fieldVersion.value_or(version));
    out += static_cast<char>(model.endian);
    out += U32(model.userVersion);
    out += U32(static_cast<uint32_t>(model.blocks.size()));
    if (version == kBethesda && model.userVersion >= 3) {
        out += U32(model.bsVersion) + Str8("author");
        if (model.bsVersion > 130) {
            out += U32(0);
        }
        if (model.bsVersion < 131) {
            out += Str8("process");
        }
        out += Str8("export");
        if (model.bsVersion >= 103) {
            out += Str8("max filepath");
        }
    }
    out += Le16(2) + Str32("NiNode") + Str32("BSShaderTextureSet");
    for (size_t i = 0; i < model.blocks.size(); ++i) {
        out += Le16(static_cast<uint16_t>(i % 2));
    }
    if (version >= kNifBlockSizeVersion) {
        for (const std::string& block : model.blocks) {
            out += U32(static_cast<uint32_t>(block.size()));
        }
    }
    if (version >= kNifStringTableVersion) {
        size_t longest = 0;
        for (const std::string& text : model.strings) {
            longest = std::max(longest, text.size());
        }
        out += U32(static_cast<uint32_t>(model.strings.size()));
        out += U32(model.maxStringLength.value_or(static_cast<uint32_t>(longest)));
        for (const std::string& text : model.strings) {
            out += Str32(text);
        }
    }
    return out + U32(0); // no groups
}

// The header, the blocks and a footer of one root.
inline std::string File(const Model& model) {
    std::string out = Header(model);
    for (const std::string& block : model.blocks) {
        out += block;
    }
    return out + U32(1) + U32(0);
}

// The bytes of a string as a header reads them.
inline std::span<const uint8_t> Span(const std::string& bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// A header with the bytes it was read from, which it reads its tables from.
struct ReadHeader {
    explicit ReadHeader(std::string file)
        : bytes(std::move(file)), header(CNifHeader::Read(Span(bytes))) {}
    ReadHeader(const ReadHeader&) = delete;
    ReadHeader& operator=(const ReadHeader&) = delete;

    const std::string bytes;
    const CNifHeader header;
};

inline std::vector<uint32_t> BlockSizes(const CNifHeader& header) {
    std::vector<uint32_t> sizes;
    for (uint32_t i = 0; i < header.BlockCount(); ++i) {
        sizes.push_back(header.BlockSize(i));
    }
    return sizes;
}

// Where each block ends, from the start of the file.
inline std::vector<uint64_t> BlockEnds(const CNifHeader& header) {
    std::vector<uint64_t> ends;
    uint64_t end = header.BlocksOffset();
    for (uint32_t i = 0; i < header.BlockCount(); ++i) {
        end += header.BlockSize(i);
        ends.push_back(end);
    }
    return ends;
}

// The string table in file order, as a walk over it gives it.
inline std::vector<NifString> Strings(const CNifHeader& header) {
    std::vector<NifString> strings;
    header.ForEachString([&](const NifString& entry) { strings.push_back(entry); });
    return strings;
}

// Why the bytes are no valid file: the block sizes do not end at the footer, or a string of
// the table is longer than the longest-string field says. Empty when they are valid.
inline std::string Inconsistency(const std::string& bytes) {
    const CNifHeader header = CNifHeader::Read(Span(bytes));
    if (header.GetState() != CNifHeader::State::Tables) {
        return "the header does not read back: " + header.Problem();
    }
    if (header.HasBlockSizes()) {
        const std::vector<uint64_t> ends = BlockEnds(header);
        const uint64_t end = ends.empty() ? header.BlocksOffset() : ends.back();
        int32_t roots = 0;
        if (!ReadLe32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), end, roots) ||
            end + 4 + 4 * static_cast<uint64_t>(roots) != bytes.size()) {
            return "the blocks end at " + std::to_string(end) +
                   ", not at the footer of a file of " + std::to_string(bytes.size()) + " bytes";
        }
    }
    for (const NifString& entry : Strings(header)) {
        if (entry.length > header.MaxStringLength()) {
            return "a string of " + std::to_string(entry.length) +
                   " bytes is longer than the longest-string field's " +
                   std::to_string(header.MaxStringLength());
        }
    }
    return "";
}

} // namespace niffixture
