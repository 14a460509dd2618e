#include "RegKey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace reg;

namespace {

TEST(RegKeyTest, NamesCompareWithoutAsciiCaseOnly) {
    EXPECT_TRUE(SameName("Software\\Wow6432Node", "SOFTWARE\\wow6432NODE"));
    EXPECT_TRUE(SameName("", ""));
    EXPECT_FALSE(SameName("tab", "tabs"));
    // Bytes beyond ASCII have no case here: the file's encoding is not known.
    EXPECT_FALSE(SameName("\xC9", "\xE9"));
    EXPECT_FALSE(SameName("[", "{"));
}

TEST(RegKeyTest, SplitKeyPath) {
    struct Case {
        const char* path;
        bool valid;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases = {
        {"", true, {}},
        {"Software", true, {"Software"}},
        {"Software\\Corvane\\Tarrow", true, {"Software", "Corvane", "Tarrow"}},
        {"Software\\Corvane\\", true, {"Software", "Corvane"}},
        {"\\Software", false, {}},
        {"Software\\\\Corvane", false, {}},
        {"Software\\Corvane\\\\", false, {}},
        {" a \\b c", true, {" a ", "b c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> parts{"left over"};
        EXPECT_EQ(SplitKeyPath(c.path, parts), c.valid);
        if (c.valid) {
            EXPECT_EQ(parts, c.parts);
        }
    }
}

TEST(RegKeyTest, ValuesKeepCreationOrderPlaceAndFirstSpelling) {
    CRegKey key("k");
    key.SetValue("b", REG_SZ, std::string("1\0", 2));
    key.SetValue("A", REG_DWORD, "abcd");
    key.SetValue("c", REG_BINARY, "");
    key.SetValue("B", REG_BINARY, "xyz");

    ASSERT_EQ(key.Values().size(), 3u);
    EXPECT_EQ(key.Values()[0].name, "b");
    EXPECT_EQ(key.Values()[0].type, REG_BINARY);
    EXPECT_EQ(key.Values()[0].data, "xyz");
    EXPECT_EQ(key.Values()[1].name, "A");
    EXPECT_EQ(key.Values()[2].name, "c");
    ASSERT_NE(key.FindValue("a"), nullptr);
    EXPECT_EQ(key.FindValue("a")->data, "abcd");
    EXPECT_EQ(key.FindValue("d"), nullptr);
}

TEST(RegKeyTest, SubKeysAreFoundAddedOnceAndDeleted) {
    CRegKey root("root");
    const auto first = root.AddSubKey("Patterns");
    root.AddSubKey("other");
    EXPECT_EQ(root.AddSubKey("PATTERNS"), first);
    EXPECT_EQ(root.FindSubKey("patterns"), first);
    ASSERT_EQ(root.SubKeys().size(), 2u);

    root.DeleteSubKey(first);
    EXPECT_TRUE(first->IsDeleted());
    EXPECT_EQ(root.FindSubKey("patterns"), nullptr);
    ASSERT_EQ(root.SubKeys().size(), 1u);
    EXPECT_EQ(root.SubKeys()[0]->Name(), "other");

    const auto again = root.AddSubKey("patterns");
    EXPECT_NE(again, first);
    EXPECT_FALSE(again->IsDeleted());
    EXPECT_EQ(root.SubKeys().back(), again);
}

} // namespace
