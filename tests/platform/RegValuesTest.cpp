/*
 * Checks the typed helpers that read and write registry values, QueryString, QueryDword,
 * QueryBytes, SetString and SetDword, against a real key. The fixture points the registry at files
 * in a temporary folder and opens one key; Store puts raw bytes there past the helpers, so a
 * reader can be given data that its setter would not write. A reader that returns false must leave
 * its output as it was.
 */
#include "RegValues.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace reg;

namespace {

class RegValuesTest : public testing::Test {
protected:
    void SetUp() override {
        SetRegistryFiles({m_folder.File("user.reg"), m_folder.File("system.reg")});
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Test", &m_key), ERROR_SUCCESS);
    }
    void TearDown() override {
        // The key is closed while the files are still set, and the files are unset before m_folder
        // is destroyed.
        RegCloseKey(m_key);
        SetRegistryFiles({});
    }

    // The size comes from the string, not from a zero, so stored bytes may hold zeros or lack one
    // at the end. A failed ASSERT leaves this helper, not the test that called it.
    void Store(const char* name, DWORD type, const std::string& bytes) {
        ASSERT_EQ(RegSetValueExA(m_key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }

    CTempFolder m_folder;
    HKEY m_key = nullptr;
};

// A text is read whole at any length and ends at its first zero, or at its end without one;
// a value of another type or none at all is no text.
TEST_F(RegValuesTest, QueryString) {
    const std::string longText(100000, 'p');
    const struct {
        const char* label;
        DWORD type;
        std::string stored;
        bool found;
        std::string text;
    } cases[] = {
        {"long text", REG_SZ, longText + '\0', true, longText},
        {"no terminating zero", REG_SZ, "abc", true, "abc"},
        {"bytes after the zero", REG_SZ, std::string("ab\0cd", 5), true, "ab"},
        {"empty", REG_SZ, std::string(1, '\0'), true, ""},
        {"binary", REG_BINARY, std::string("abc\0", 4), false, "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one value name, so each store replaces the type and bytes of the one
        // before.
        Store("value", c.type, c.stored);
        std::string text = "kept";
        EXPECT_EQ(QueryString(m_key, "value", text), c.found);
        EXPECT_EQ(text, c.text);
    }
    std::string text = "kept";
    EXPECT_FALSE(QueryString(m_key, "missing", text));
    EXPECT_EQ(text, "kept");
}

// A word is exactly four little-endian bytes of REG_DWORD.
TEST_F(RegValuesTest, QueryDword) {
    const struct {
        const char* label;
        DWORD type;
        std::string stored;
        bool found;
        uint32_t value;
    } cases[] = {
        {"word", REG_DWORD, std::string("\x04\x03\x02\x81", 4), true, 0x81020304u},
        {"too short", REG_DWORD, std::string("\x01\x00", 2), false, 7},
        {"too long", REG_DWORD, std::string("\x01\x00\x00\x00\x00", 5), false, 7},
        {"binary", REG_BINARY, std::string("\x01\x00\x00\x00", 4), false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Store("value", c.type, c.stored);
        // The failing cases expect this 7 back. In the first case 04 03 02 81 reads as 0x81020304,
        // lowest byte first, with the top bit set.
        uint32_t value = 7;
        EXPECT_EQ(QueryDword(m_key, "value", value), c.found);
        EXPECT_EQ(value, c.value);
    }
}

// What the setters store reads back, a text with its terminating zero.
TEST_F(RegValuesTest, SettersRoundTrip) {
    ASSERT_EQ(SetString(m_key, "text", "a\\b"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(m_key, "word", 0xFFFFFFFFu), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(QueryBytes(m_key, "text", type, data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Three characters and the zero that SetString added make 4 bytes.
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("a\\b\0", 4));
    uint32_t word = 0;
    ASSERT_TRUE(QueryDword(m_key, "word", word));
    EXPECT_EQ(word, 0xFFFFFFFFu);
}

} // namespace
