/*
 * Builds NIF files from field-by-field models, reads their headers with CNifHeader and compares
 * the result with offsets worked out from the same model. The tests cover the three outcomes of a
 * read: tables that can be used, files that have none, and headers that have to be refused.
 * Further tests ask Locate which block or string a byte range belongs to. The last two use models
 * with many entries, to check the lookup across index strides and the memory it holds.
 */
#include "NifHeader.h"

#include "NifHeaderFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixture::Filler;
using fixture::Ref;
using niffixture::Model;

namespace {

using niffixture::BlockEnds;
using niffixture::BlockSizes;
using niffixture::ReadHeader;
using niffixture::Strings;

using State = CNifHeader::State;

// Gives back the state alone, so the bytes may be a temporary: the header, which refers to them,
// is gone before they are.
State ReadState(const std::string& bytes) {
    return CNifHeader::Read(niffixture::Span(bytes)).GetState();
}

// Sets known sizes that the tests count on. The blocks take 10, 3 + 4 + 17 + 5 = 29 and 7 bytes,
// with the reference 3 bytes into block 1; the strings take 10 and 16 bytes. The version fields of
// the model passed in stay as they are.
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
    // The rows reach the different layouts of the fixture's header: 130 has both "process" and
    // "max filepath", 155 drops "process" and gains a 32-bit field, and user version 2 has no BS
    // header.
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
        // Built on its own because its length is the offset where the first block has to start.
        const std::string header = niffixture::Header(model);
        const ReadHeader file(niffixture::File(model));
        const CNifHeader& read = file.header;
        ASSERT_EQ(read.GetState(), State::Tables) << read.Problem();
        EXPECT_EQ(read.Version(), niffixture::kBethesda);
        ASSERT_TRUE(read.HasBlockSizes());
        EXPECT_EQ(read.BlocksOffset(), header.size());
        EXPECT_EQ(BlockSizes(read), (std::vector<uint32_t>{10, 29, 7}));
        EXPECT_EQ(BlockEnds(read), (std::vector<uint64_t>{header.size() + 10, header.size() + 39,
                                                          header.size() + 46}));
        // The tables stand at the end of the header: sizes, count, longest, strings, groups.
        const size_t strings = header.size() - 4 - (4 + 10) - (4 + 16);
        // With strings of 14 and 20 bytes and a group count of 4, strings is header.size() - 38.
        // The longest-string field stands right before it, then going back the string count and
        // the three block sizes.
        EXPECT_EQ(read.MaxStringLengthOffset(), strings - 4);
        EXPECT_EQ(read.BlockSizesOffset(), strings - 8 - 3 * 4);
        EXPECT_EQ(read.MaxStringLength(), 16u);
        ASSERT_EQ(read.StringCount(), 2u);
        const std::vector<NifString> entries = Strings(read);
        ASSERT_EQ(entries.size(), 2u);
        // An entry's offset points at its length field, while its length counts the text alone, so
        // the second entry starts 4 + 10 = 14 bytes later.
        EXPECT_EQ(entries[0].offset, strings);
        EXPECT_EQ(entries[0].length, 10u);
        EXPECT_EQ(entries[1].offset, strings + 14);
        EXPECT_EQ(entries[1].length, 16u);
    }
}

TEST(NifHeaderTest, StringTableWithoutBlockSizes) {
    const Model model = ThreeBlocks(niffixture::WithoutBlockSizes());
    const ReadHeader file(niffixture::File(model));
    const CNifHeader& read = file.header;
    ASSERT_EQ(read.GetState(), State::Tables) << read.Problem();
    EXPECT_FALSE(read.HasBlockSizes());
    // The file does hold three blocks, but without sizes they cannot be told apart, and the count
    // reads as 0.
    EXPECT_EQ(read.BlockCount(), 0u);
    EXPECT_EQ(read.BlocksOffset(), niffixture::Header(model).size());
    EXPECT_EQ(read.StringCount(), 2u);
}

TEST(NifHeaderTest, FilesWithoutTables) {
    Model oblivion = ThreeBlocks(Model{});
    oblivion.version = niffixture::kOblivion;
    Model morrowind = oblivion;
    morrowind.version = 0x04000002;
    // Text that is no NIF header and an empty file get the same answer as an old version, not a
    // refusal.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"Oblivion", niffixture::File(oblivion)},
        {"Morrowind", niffixture::File(morrowind)},
        {"no header line", Filler(8) + Ref("textures\\rock.dds") + Filler(8)},
        {"another format", "Some File Format, Version 20.2.0.7 of a kind\n" + Filler(64)},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadState(bytes), State::NoTables);
    }
}

TEST(NifHeaderTest, HeadersThatCannotBeKeptValid) {
    const Model model = ThreeBlocks(Model{});
    const std::string file = niffixture::File(model);
    Model bigEndian = model;
    bigEndian.endian = 0;
    // The same version in little-endian order has no tables and is accepted as such, so the byte
    // order has to be judged before the missing tables.
    Model oblivionBigEndian = bigEndian;
    oblivionBigEndian.version = niffixture::kOblivion;
    Model mismatch = model;
    mismatch.fieldVersion = niffixture::kOblivion;
    std::string manyBlocks = file;
    // Num Blocks sits after the line, the version, the endian byte and the user version.
    const size_t blockCount = file.find('\n') + 1 + 4 + 1 + 4;
    // This many sizes of four bytes take 2^32 bytes, which wraps to 0 in 32 bits, so the bounds
    // check must not multiply in that width.
    manyBlocks.replace(blockCount, 4, niffixture::U32(0x40000000));
    std::string manyStrings = file;
    // The string count is the field right before the longest-string field.
    const size_t stringCount = ReadHeader(file).header.MaxStringLengthOffset() - 4;
    manyStrings.replace(stringCount, 4, niffixture::U32(0xFFFFFFFF));

    // Cutting one byte shortens only the footer, a root count and one root, and is still reported
    // as block sizes that reach too far. Of the two unreadable lines, one has no line end and the
    // other no version number.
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
        const ReadHeader read(bytes);
        EXPECT_EQ(read.header.GetState(), State::Unkeepable);
        EXPECT_EQ(read.header.Problem(), problem);
        // Nothing of tables read halfway is offered.
        EXPECT_EQ(Strings(read.header).size(), 0u);
        EXPECT_EQ(read.header.BlockCount(), 0u);
    }
}

TEST(NifHeaderTest, NoShorterPieceOfAFileReadsAsValid) {
    const std::string file = niffixture::File(ThreeBlocks(Model{}));
    // 20 bytes is the length of "Gamebryo File Format". From there on a cut file has to be
    // refused, and not taken for one without tables.
    for (size_t size = 20; size < file.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_EQ(ReadState(file.substr(0, size)), State::Unkeepable);
    }
}

TEST(NifHeaderTest, LocatesReferencesInBlocksAndTheStringTable) {
    const Model model = ThreeBlocks(Model{});
    const ReadHeader file(niffixture::File(model));
    const CNifHeader& header = file.header;
    ASSERT_EQ(header.GetState(), State::Tables);
    const uint32_t sky = Strings(header)[1].offset;
    const uint32_t block1 = header.BlocksOffset() + 10;
    // Block 0 is 10 bytes long, and the reference follows 3 bytes of filler in block 1.
    const uint32_t rock = block1 + 3;
    struct Case {
        const char* name;
        uint32_t offset;
        uint64_t byteCount;
        NifPlace::Kind kind;
        uint32_t index;
    };
    // A string of the table is matched as a whole entry, length field included, while in a block a
    // range needs only to lie inside. From rock, 29 bytes end 32 bytes after the start of block 1,
    // so they run 3 bytes into block 2.
    const std::vector<Case> cases = {
        {"string table entry", sky, 4 + 16, NifPlace::Kind::HeaderString, 1},
        {"inside a string of the table", sky + 2, 4, NifPlace::Kind::Elsewhere, 0},
        {"reference in block 1", rock, 4 + 17, NifPlace::Kind::Block, 1},
        {"block 1 whole", block1, 29, NifPlace::Kind::Block, 1},
        {"from block 1 into block 2", rock, 29, NifPlace::Kind::Elsewhere, 0},
        {"from the header into block 0", header.BlocksOffset() - 2, 8, NifPlace::Kind::Elsewhere,
         0},
        {"past the last block", header.BlocksOffset() + 46, 4, NifPlace::Kind::Elsewhere, 0},
        {"in the header", 10, 4, NifPlace::Kind::Elsewhere, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NifPlace place = header.Locate(c.offset, c.byteCount);
        EXPECT_EQ(place.kind, c.kind);
        // The index has a meaning only for a block or a string.
        if (c.kind != NifPlace::Kind::Elsewhere) {
            EXPECT_EQ(place.index, c.index);
        }
    }

    const ReadHeader noSizesFile(niffixture::File(ThreeBlocks(niffixture::WithoutBlockSizes())));
    const CNifHeader& noSizes = noSizesFile.header;
    // 13 is block 0's 10 bytes and 3 of filler, and 21 is the reference. Without sizes the answer
    // can say that the range follows the header, but not which block it is in.
    EXPECT_EQ(noSizes.Locate(noSizes.BlocksOffset() + 13, 21).kind, NifPlace::Kind::AfterHeader);
    EXPECT_EQ(noSizes.Locate(noSizes.BlocksOffset() - 2, 8).kind, NifPlace::Kind::Elsewhere);
    EXPECT_EQ(noSizes.Locate(Strings(noSizes)[1].offset, 20).kind, NifPlace::Kind::HeaderString);
}

// Enough entries for several strides of the index, with empty blocks and strings among them.
Model ManyEntries(uint32_t count) {
    Model model;
    for (uint32_t i = 0; i < count; ++i) {
        // Blocks 3, 8, 13 and so on are empty and the others hold 1 to 7 bytes; block 10 gets 1 +
        // 3 = 4.
        model.blocks.push_back(Filler(i % 5 == 3 ? 0 : 1 + i % 7));
        // Strings are empty where i % 4 is 1 and also at multiples of 9; the longest has 8
        // characters.
        model.strings.push_back(std::string(i % 4 == 1 ? 0 : i % 9, 's'));
    }
    return model;
}

TEST(NifHeaderTest, EveryEntryReadsAsTheTableHoldsIt) {
    // The 5 extra entries leave the last stride partly filled, so the lookup is also tried where
    // the table ends inside a stride.
    const uint32_t count = 3 * CNifHeader::kIndexStride + 5;
    const Model model = ManyEntries(count);
    const ReadHeader file(niffixture::File(model));
    const CNifHeader& header = file.header;
    ASSERT_EQ(header.GetState(), State::Tables) << header.Problem();
    ASSERT_EQ(header.BlockCount(), count);
    ASSERT_EQ(header.StringCount(), count);
    const std::vector<NifString> strings = Strings(header);
    ASSERT_EQ(strings.size(), count);
    const std::vector<uint64_t> ends = BlockEnds(header);
    // Summed from the model's blocks, so it checks BlockEnds without relying on the sizes the
    // header gives.
    uint64_t blockEnd = header.BlocksOffset();
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const NifString entry = strings[i];
        EXPECT_EQ(entry.length, model.strings[i].size());
        // An empty string still takes the 4 bytes of its length field, so it is found under its
        // own index.
        const NifPlace string =
            header.Locate(entry.offset, 4 + static_cast<uint64_t>(entry.length));
        EXPECT_EQ(string.kind, NifPlace::Kind::HeaderString);
        EXPECT_EQ(string.index, i);

        const auto blockStart = static_cast<uint32_t>(blockEnd);
        EXPECT_EQ(header.BlockSize(i), model.blocks[i].size());
        blockEnd += model.blocks[i].size();
        EXPECT_EQ(ends[i], blockEnd);
        // An empty block has no byte of its own and starts where the next one does, so no range
        // can be located in it.
        if (!model.blocks[i].empty()) {
            const NifPlace whole = header.Locate(blockStart, model.blocks[i].size());
            EXPECT_EQ(whole.kind, NifPlace::Kind::Block);
            EXPECT_EQ(whole.index, i);
            const NifPlace last = header.Locate(static_cast<uint32_t>(blockEnd) - 1, 1);
            EXPECT_EQ(last.kind, NifPlace::Kind::Block);
            EXPECT_EQ(last.index, i);
            // One byte more reaches into a later block, or into the footer after the last one, and
            // so belongs to no single block.
            EXPECT_EQ(header.Locate(blockStart, model.blocks[i].size() + 1).kind,
                      NifPlace::Kind::Elsewhere);
        }
    }
}

TEST(NifHeaderTest, TablesAreHeldInAFractionOfTheBytesTheyTake) {
    // 100,000 blocks and strings: the block types' indices and sizes take six bytes a block in
    // the file, the strings four and their bytes.
    const uint32_t count = 100000;
    const Model model = ManyEntries(count);
    const ReadHeader file(niffixture::File(model));
    ASSERT_EQ(file.header.GetState(), State::Tables) << file.header.Problem();
    uint64_t tableBytes = 6 * static_cast<uint64_t>(count);
    for (const std::string& text : model.strings) {
        tableBytes += 4 + text.size();
    }
    // The tables come to about 1.3 million bytes, which allows about 81,000 held. That is less
    // than one byte a block, so a header that kept an array with an element for each entry would
    // fail.
    EXPECT_LE(file.header.HeldBytes() * 16, tableBytes)
        << file.header.HeldBytes() << " bytes held for tables of " << tableBytes;
}

} // namespace
