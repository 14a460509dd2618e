#include "NifHeader.h"

#include "NifHeaderFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixture::Filler;
using fixture::Ref;
using niffixture::Model;

namespace {

NifHeader Read(const std::string& bytes) {
    return ReadNifHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

Model ThreeBlocks(Model model) {
    model.strings = {"Scene Root", "textures\\sky.dds"};
    model.blocks = {Filler(10), Filler(3) + Ref("textures\\rock.dds") + Filler(5), Filler(7)};
    return model;
}

TEST(NifHeaderTest, ReadsTheTablesOfEveryBethesdaHeader) {
    struct Case {
        const char* name;
        uint32_t userVersion;
        uint32_t bsVersion;
    };
    const std::vector<Case> cases = {
        {"Fallout 3, New Vegas", 11, 34}, {"Skyrim", 12, 83},      {"Skyrim SE", 12, 100},
        {"Fallout 4", 12, 130},           {"Fallout 76", 12, 155}, {"no BS header", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        model.userVersion = c.userVersion;
        model.bsVersion = c.bsVersion;
        model = ThreeBlocks(model);
        const std::string header = niffixture::Header(model);
        const NifHeader read = Read(niffixture::File(model));
        ASSERT_EQ(read.state, NifHeader::State::Tables) << read.problem;
        EXPECT_EQ(read.version, niffixture::kBethesda);
        ASSERT_TRUE(read.hasBlockSizes);
        EXPECT_EQ(read.blocksOffset, header.size());
        EXPECT_EQ(read.blockSizes, (std::vector<uint32_t>{10, 29, 7}));
        EXPECT_EQ(read.blockEnds, (std::vector<uint64_t>{header.size() + 10, header.size() + 39,
                                                         header.size() + 46}));
        // The tables stand at the end of the header: sizes, count, longest, strings, groups.
        const size_t strings = header.size() - 4 - (4 + 10) - (4 + 16);
        EXPECT_EQ(read.maxStringLengthOffset, strings - 4);
        EXPECT_EQ(read.blockSizesOffset, strings - 8 - 3 * 4);
        EXPECT_EQ(read.maxStringLength, 16u);
        ASSERT_EQ(read.strings.size(), 2u);
        EXPECT_EQ(read.strings[0].offset, strings);
        EXPECT_EQ(read.strings[0].length, 10u);
        EXPECT_EQ(read.strings[1].offset, strings + 14);
        EXPECT_EQ(read.strings[1].length, 16u);
    }
}

TEST(NifHeaderTest, StringTableWithoutBlockSizes) {
    const Model model = ThreeBlocks(niffixture::WithoutBlockSizes());
    const NifHeader read = Read(niffixture::File(model));
    ASSERT_EQ(read.state, NifHeader::State::Tables) << read.problem;
    EXPECT_FALSE(read.hasBlockSizes);
    EXPECT_TRUE(read.blockEnds.empty());
    EXPECT_EQ(read.blocksOffset, niffixture::Header(model).size());
    EXPECT_EQ(read.strings.size(), 2u);
}

TEST(NifHeaderTest, FilesWithoutTables) {
    Model oblivion = ThreeBlocks(Model{});
    oblivion.version = niffixture::kOblivion;
    Model morrowind = oblivion;
    morrowind.version = 0x04000002;
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"Oblivion", niffixture::File(oblivion)},
        {"Morrowind", niffixture::File(morrowind)},
        {"no header line", Filler(8) + Ref("textures\\rock.dds") + Filler(8)},
        {"another format", "Some File Format, Version 20.2.0.7 of a kind\n" + Filler(64)},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Read(bytes).state, NifHeader::State::NoTables);
    }
}

TEST(NifHeaderTest, HeadersThatCannotBeKeptValid) {
    const Model model = ThreeBlocks(Model{});
    const std::string file = niffixture::File(model);
    Model bigEndian = model;
    bigEndian.endian = 0;
    Model oblivionBigEndian = bigEndian;
    oblivionBigEndian.version = niffixture::kOblivion;
    Model mismatch = model;
    mismatch.fieldVersion = niffixture::kOblivion;
    std::string manyBlocks = file;
    // Num Blocks sits after the line, the version, the endian byte and the user version.
    const size_t blockCount = file.find('\n') + 1 + 4 + 1 + 4;
    manyBlocks.replace(blockCount, 4, niffixture::U32(0x40000000));
    std::string manyStrings = file;
    const size_t stringCount = Read(file).maxStringLengthOffset - 4;
    manyStrings.replace(stringCount, 4, niffixture::U32(0xFFFFFFFF));

    const std::vector<std::pair<std::string, std::string>> cases = {
        {niffixture::File(bigEndian), "the file is big-endian"},
        {niffixture::File(oblivionBigEndian), "the file is big-endian"},
        {niffixture::File(mismatch), "the version field does not match the header line"},
        {manyBlocks, "the header ends before its tables"},
        {manyStrings, "the header ends before its tables"},
        {file.substr(0, file.size() - 1), "the block sizes reach past the end of the file"},
        {"Gamebryo File Format, Version 20.2.0.7" + Filler(300), "the header line cannot be read"},
        {"NetImmerse File Format, Version x\n", "the header line cannot be read"},
    };
    for (const auto& [bytes, problem] : cases) {
        SCOPED_TRACE(problem);
        const NifHeader read = Read(bytes);
        EXPECT_EQ(read.state, NifHeader::State::Unkeepable);
        EXPECT_EQ(read.problem, problem);
    }
}

TEST(NifHeaderTest, NoShorterPieceOfAFileReadsAsValid) {
    const std::string file = niffixture::File(ThreeBlocks(Model{}));
    for (size_t size = 20; size < file.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_EQ(Read(file.substr(0, size)).state, NifHeader::State::Unkeepable);
    }
}

TEST(NifHeaderTest, LocatesReferencesInBlocksAndTheStringTable) {
    const Model model = ThreeBlocks(Model{});
    const std::string file = niffixture::File(model);
    const NifHeader header = Read(file);
    ASSERT_EQ(header.state, NifHeader::State::Tables);
    const uint32_t sky = header.strings[1].offset;
    const uint32_t block1 = header.blocksOffset + 10;
    const uint32_t rock = block1 + 3;
    struct Case {
        const char* name;
        uint32_t offset;
        uint64_t byteCount;
        NifPlace::Kind kind;
        size_t index;
    };
    const std::vector<Case> cases = {
        {"string table entry", sky, 4 + 16, NifPlace::Kind::HeaderString, 1},
        {"inside a string of the table", sky + 2, 4, NifPlace::Kind::Elsewhere, 0},
        {"reference in block 1", rock, 4 + 17, NifPlace::Kind::Block, 1},
        {"block 1 whole", block1, 29, NifPlace::Kind::Block, 1},
        {"from block 1 into block 2", rock, 29, NifPlace::Kind::Elsewhere, 0},
        {"from the header into block 0", header.blocksOffset - 2, 8, NifPlace::Kind::Elsewhere, 0},
        {"past the last block", header.blocksOffset + 46, 4, NifPlace::Kind::Elsewhere, 0},
        {"in the header", 10, 4, NifPlace::Kind::Elsewhere, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NifPlace place = LocateInNif(header, c.offset, c.byteCount);
        EXPECT_EQ(place.kind, c.kind);
        if (c.kind != NifPlace::Kind::Elsewhere) {
            EXPECT_EQ(place.index, c.index);
        }
    }

    const NifHeader noSizes = Read(niffixture::File(ThreeBlocks(niffixture::WithoutBlockSizes())));
    EXPECT_EQ(LocateInNif(noSizes, noSizes.blocksOffset + 13, 21).kind,
              NifPlace::Kind::AfterHeader);
    EXPECT_EQ(LocateInNif(noSizes, noSizes.blocksOffset - 2, 8).kind, NifPlace::Kind::Elsewhere);
    EXPECT_EQ(LocateInNif(noSizes, noSizes.strings[1].offset, 20).kind,
              NifPlace::Kind::HeaderString);
}

} // namespace
