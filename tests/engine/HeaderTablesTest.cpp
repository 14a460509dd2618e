/*
 * Builds a model with very large header tables, tells CHeaderTables of four paths that grow, and
 * checks the header fields it then wants rewritten. The offsets come from parsing the built file,
 * so the calls to Note point at real length-prefixed paths. A last check bounds the memory held,
 * which must follow the number of changes and not the size of the tables.
 */
#include "HeaderTables.h"

#include "NifHeaderFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixture::Filler;
using fixture::Ref;
using niffixture::Model;

namespace {

TEST(HeaderTablesTest, OnlyTheChangesAreHeld) {
    // 100,000 blocks and strings; paths in two blocks and one string of the table grow.
    const uint32_t count = 100000;
    const std::string path = "textures\\a.dds";
    Model model;
    for (uint32_t i = 0; i < count; ++i) {
        model.blocks.push_back(Filler(2));
        model.strings.push_back("s");
    }
    model.blocks[70000] = Filler(2) + Ref(path) + Ref(path);
    model.blocks[count - 1] = Ref(path);
    model.strings[50000] = path;
    const niffixture::ReadHeader file(niffixture::File(model));
    const CNifHeader& header = file.header;
    ASSERT_EQ(header.GetState(), CNifHeader::State::Tables) << header.Problem();

    CHeaderTables tables(niffixture::Span(file.bytes));
    // The path has 14 characters and grows by 9, to 23.
    const auto grow = [&](uint32_t offset) { return tables.Note(offset, 14, 14 + 9); };
    const std::vector<uint64_t> ends = niffixture::BlockEnds(header);
    // The end of block 69999 is the start of block 70000. Its first path lies 2 filler bytes
    // further, and the second another 18 on: a 4-byte length and 14 characters.
    const auto block70000 = static_cast<uint32_t>(ends[69999]);
    EXPECT_TRUE(grow(niffixture::Strings(header)[50000].offset));
    EXPECT_TRUE(grow(block70000 + 2));
    EXPECT_TRUE(grow(block70000 + 2 + 18));
    EXPECT_TRUE(grow(static_cast<uint32_t>(ends[count - 2])));
    std::vector<NifFieldPatch> patches;
    ASSERT_TRUE(tables.Patches(patches)) << tables.Problem();
    ASSERT_EQ(patches.size(), 3u);
    EXPECT_EQ(patches[0].offset, header.BlockSizesOffset() + 4 * 70000);
    // Two changes in one block add up in a single patch: 2 + 36 + 18 = 56.
    EXPECT_EQ(patches[0].value, 2u + 2 * 18 + 2 * 9);
    EXPECT_EQ(patches[1].offset, header.BlockSizesOffset() + 4 * (count - 1));
    EXPECT_EQ(patches[1].value, 18u + 9);
    EXPECT_EQ(patches[2].offset, header.MaxStringLengthOffset());
    EXPECT_EQ(patches[2].value, 14u + 9);

    // That is 1,100,000 bytes, so at most 68,750 may be held.
    const uint64_t tableBytes = 6 * static_cast<uint64_t>(count) + 5 * static_cast<uint64_t>(count);
    EXPECT_LE(tables.HeldBytes() * 16, tableBytes)
        << tables.HeldBytes() << " bytes held for tables of " << tableBytes;
}

} // namespace
