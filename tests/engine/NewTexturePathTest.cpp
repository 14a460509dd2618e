/*
 * Checks which bytes a new texture path may hold and how a refusal is worded and logged. The first
 * test asks for the problem text directly; the others go through the checks that log it, with a
 * CLogRecorder catching the lines.
 */
#include "NewTexturePath.h"

#include "NifFixture.h"

#include <gtest/gtest.h>

#include <string>

using fixture::CLogRecorder;

namespace {

TEST(NewTexturePathTest, OnlyPathCharactersPass) {
    struct Case {
        std::string text;
        const char* problem; // empty when the text may be used
    };
    // The first bad byte is the one reported: "<a>.dds" names 0x3C, not 0x3E. The last row passes
    // its length, since a plain literal would end at the zero.
    const Case cases[] = {
        {"", ""},
        {"textures\\a b~!#$%&'()+,-.;=@[]^_`{|}.dds", ""},
        {"\xfcn\xefx.dds", "the path holds the byte 0xFC, which is not a path character"},
        {"tex\\\xd1\x89.dds", "the path holds the byte 0xD1, which is not a path character"},
        {"a/b.dds", "the path holds the byte 0x2F, which is not a path character"},
        {"a?.dds", "the path holds the byte 0x3F, which is not a path character"},
        {"a\".dds", "the path holds the byte 0x22, which is not a path character"},
        {"<a>.dds", "the path holds the byte 0x3C, which is not a path character"},
        {"*.dds", "the path holds the byte 0x2A, which is not a path character"},
        {"a\t.dds", "the path holds the byte 0x09, which is not a path character"},
        {"a\x7f.dds", "the path holds the byte 0x7F, which is not a path character"},
        {std::string("a\0b", 3), "the path holds the byte 0x00, which is not a path character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NewTexturePathProblem("the path", c.text), c.problem);
    }
}

TEST(NewTexturePathTest, RefusalIsALogLineOfTextureText) {
    CLogRecorder log;
    EXPECT_TRUE(CheckNewTexturePath("The new path of entry 1", "textures\\a.dds"));
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(CheckNewTexturePath("The new path of entry 2", "textures\\\xe9.dds"));
    const std::string line = "The new path of entry 2 \"textures\\\xe9.dds\" holds the byte 0xE9, "
                             "which is not a path character!\n";
    EXPECT_EQ(log.Text(), line);
    // The recorder adds texture text to both strings, so equality shows that the whole line was
    // logged as texture text.
    EXPECT_EQ(log.TextureText(), line);
}

TEST(NewTexturePathTest, RuleReplacementsNameTheirRule) {
    CLogRecorder log;
    EXPECT_TRUE(CheckRuleReplacements({{"a", "b", Anywhere}, {"c", "", End}}));
    // An empty replacement passed above. Here the check stops at the first bad rule: the 0xFF of
    // the third is not logged.
    EXPECT_FALSE(CheckRuleReplacements(
        {{"a", "b", Anywhere}, {"tex", "t\xe9x", Beginning}, {"d", "\xff", End}}));
    EXPECT_EQ(log.TextureText(), "The replacement of the rule for \"tex\" \"t\xe9x\" holds the "
                                 "byte 0xE9, which is not a path character!\n");
}

} // namespace
