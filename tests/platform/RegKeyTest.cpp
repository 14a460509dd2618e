/*
 * Pins down the key tree held in memory: how names compare, how a path is cut into parts, and how
 * a CRegKey keeps its values and subkeys. Values and subkeys are found without regard to ASCII
 * case and stay in the order they were added. Subkeys are shared pointers, so a key that was
 * deleted, or whose root is gone, lives on while somebody holds it.
 */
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
    // These are 0x5B and 0x7B, 0x20 apart just like the two cases of a letter; folding by that bit
    // without a range check would make them equal.
    EXPECT_FALSE(SameName("[", "{"));
}

TEST(RegKeyTest, SplitKeyPath) {
    struct Case {
        const char* path;
        bool valid;
        std::vector<std::string> parts;
    };
    // One trailing backslash is dropped; an empty part in front or between two backslashes makes
    // the path invalid.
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
        // Filled beforehand, so a split that appends instead of replacing fails.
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
    // Matches "b": type and data are replaced, while index 0 and the lower-case name stay.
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

    // The test's own pointer keeps the key alive, so its flag can still be read after the parent
    // lets go.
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

// Deep enough that a destructor call per level would overflow the stack.
TEST(RegKeyTest, ATreeOfAnyDepthIsFreedWithoutACallPerLevel) {
    constexpr int kDepth = 1'000'000;
    constexpr int kHeldAt = kDepth / 2;
    auto root = std::make_unique<CRegKey>("root");
    std::shared_ptr<CRegKey> held;
    CRegKey* key = root.get();
    for (int depth = 1; depth <= kDepth; ++depth) {
        std::shared_ptr<CRegKey> sub = key->AddSubKey("k");
        if (depth == kHeldAt) {
            held = sub;
        }
        // Stays valid when sub goes out of scope, because the parent holds the key.
        key = sub.get();
    }
    root.reset();

    // A key an open handle still holds keeps everything below it.
    int below = 0;
    for (const CRegKey* at = held.get(); !at->SubKeys().empty(); at = at->SubKeys()[0].get()) {
        ++below;
    }
    // Levels 500,001 to 1,000,000 hang below the held key: 500,000 keys.
    EXPECT_EQ(below, kDepth - kHeldAt);
    held.reset();
}

} // namespace
