/*
 * Checks the text form of registry hives in both directions, and the files that hold it.
 * FormatRegText turns a tree of CRegKey into regedit's text, and ParseRegText reads that text or
 * Wine's into a root key and reports how many lines it passed over. The later tests go through
 * SaveRegFile, LoadRegFile and KeepAsideRegFile in a temporary folder: a save replaces the file
 * whole or leaves it alone, and a load tells whether all of the file was understood.
 */
#include "RegFile.h"
#include "TempFolder.h"
#include "Unprivileged.h"
#include "Utf16.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace reg;
using namespace std::string_literals;

namespace {

// Names the root key and is also the hive that sections must begin with; a section of another hive
// is passed over.
constexpr const char* kUser = "HKEY_CURRENT_USER";

// The order of a directory listing is not fixed, so callers compare a list of one name or just the
// count. An extra entry gives away a temporary file left behind.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(RegFileTest, WritesRegeditTextWithEveryKeyAsASection) {
    CRegKey root(kUser);
    const auto tarrow = root.AddSubKey("Software")->AddSubKey("Corvane")->AddSubKey("Tarrow");
    // Value data holds the raw bytes, including a text's terminating zero. The s suffix is needed
    // because a plain literal would end at its first zero byte.
    tarrow->SetValue("src_dir", REG_SZ, "C:\\Games\\Data\0"s);
    // The number is stored with its lowest byte first, so 0a 00 00 00 is written as 0000000a.
    tarrow->SetValue("tab", REG_DWORD, "\x0a\0\0\0"s);
    tarrow->SetValue("dlg_rc", REG_BINARY, "\x0a\0\0\0\x14\0\0\0\xf4\x01\0\0\xe8\x03\0\0"s);
    tarrow->SetValue("", REG_SZ, "default\0"s);
    tarrow->AddSubKey("patterns");

    // Software and Corvane have no values and still get sections, as does the empty patterns key,
    // so an empty key survives a save. The value with the empty name is written as @.
    EXPECT_EQ(FormatRegText(root, kUser), R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software]

[HKEY_CURRENT_USER\Software\Corvane]

[HKEY_CURRENT_USER\Software\Corvane\Tarrow]
"src_dir"="C:\\Games\\Data"
"tab"=dword:0000000a
"dlg_rc"=hex:0a,00,00,00,14,00,00,00,f4,01,00,00,e8,03,00,00
@="default"

[HKEY_CURRENT_USER\Software\Corvane\Tarrow\patterns]
)");
}

TEST(RegFileTest, ValuesRoundTripWithTypeAndExactBytes) {
    // At three characters a byte, 200 bytes need about 600, so this value has to be broken over
    // several lines.
    std::string longBinary;
    for (int i = 0; i < 200; ++i) {
        longBinary += static_cast<char>(i);
    }
    struct Case {
        RegValue value;
        const char* line; // how it is written; null where only the round trip matters
    };
    // A text is written in quotes only if it has exactly one zero, at its end, and no line break;
    // otherwise it goes out as hex(1), which keeps the exact bytes. Likewise the dword form needs
    // exactly four bytes, and three or five become hex(4). Names have no hex form, so their line
    // breaks are escaped. The value named "@" keeps its quotes, which tell it from the default
    // value.
    const std::vector<Case> cases = {
        {{"text", REG_SZ, "C:\\Games\\\"x\"\0"s}, R"("text"="C:\\Games\\\"x\"")"},
        {{"ends in backslash", REG_SZ, "C:\\\0"s}, R"("ends in backslash"="C:\\")"},
        {{"empty text", REG_SZ, "\0"s}, R"("empty text"="")"},
        {{"spaces", REG_SZ, "  a ; b  \0"s}, R"("spaces"="  a ; b  ")"},
        {{"high bytes", REG_SZ, "\xe9\xff\x01\t\0"s}, "\"high bytes\"=\"\xe9\xff\x01\t\""},
        {{"no zero", REG_SZ, "ab"}, R"("no zero"=hex(1):61,62)"},
        {{"zero size", REG_SZ, ""}, R"("zero size"=hex(1):)"},
        {{"inner zero", REG_SZ, "a\0b\0"s}, R"("inner zero"=hex(1):61,00,62,00)"},
        {{"two zeros", REG_SZ, "a\0\0"s}, R"("two zeros"=hex(1):61,00,00)"},
        {{"line feed", REG_SZ, "a\nb\0"s}, R"("line feed"=hex(1):61,0a,62,00)"},
        {{"return", REG_SZ, "a\rb\0"s}, R"("return"=hex(1):61,0d,62,00)"},
        {{"expand", REG_EXPAND_SZ, "%T%\0"s}, R"("expand"=hex(2):25,54,25,00)"},
        {{"dword", REG_DWORD, "\x0a\0\0\x80"s}, R"("dword"=dword:8000000a)"},
        {{"short dword", REG_DWORD, "\x01\x02\x03"}, R"("short dword"=hex(4):01,02,03)"},
        {{"long dword", REG_DWORD, "\0\0\0\0\0"s}, R"("long dword"=hex(4):00,00,00,00,00)"},
        {{"empty binary", REG_BINARY, ""}, R"("empty binary"=hex:)"},
        {{"none", 0, "\x01"}, R"("none"=hex(0):01)"},
        {{"big type", 0xFFFFFFFF, "x"}, R"("big type"=hex(ffffffff):78)"},
        {{"", REG_DWORD, "\x07\0\0\0"s}, R"(@=dword:00000007)"},
        {{"@", REG_SZ, "at\0"s}, R"("@"="at")"},
        {{"a \"name\" \\ \r\n=", REG_BINARY, "\0"s}, R"("a \"name\" \\ \r\n="=hex:00)"},
        {{"[section]", REG_SZ, "[x]\0"s}, R"("[section]"="[x]")"},
        {{"long binary", REG_BINARY, longBinary}, nullptr},
    };
    CRegKey root(kUser);
    const auto key = root.AddSubKey("k");
    // All values go into one key, and the loop below matches them by index. That needs names that
    // differ from each other and a key that keeps the order in which they were set.
    for (const Case& c : cases) {
        key->SetValue(c.value.name, c.value.type, c.value.data);
    }
    const std::string text = FormatRegText(root, kUser);

    CRegKey read(kUser);
    ParseRegText(text, kUser, read);
    const auto readKey = read.FindSubKey("k");
    ASSERT_NE(readKey, nullptr) << text;
    ASSERT_EQ(readKey->Values().size(), cases.size()) << text;
    for (size_t i = 0; i < cases.size(); ++i) {
        const RegValue& expected = cases[i].value;
        const RegValue& got = readKey->Values()[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(got.name, expected.name);
        EXPECT_EQ(got.type, expected.type);
        EXPECT_EQ(got.data, expected.data);
        if (cases[i].line != nullptr) {
            // The line feeds around the line make it match as a whole, not as part of a longer
            // one.
            EXPECT_NE(text.find('\n' + std::string(cases[i].line) + '\n'), std::string::npos)
                << text;
        }
    }
    // Holds for the long binary too, whose continued lines must each stay within 80 characters.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST(RegFileTest, ReadsWineSystemRegistry) {
    // The raw literal is left for the bytes of "Raw", because escapes do not work inside it. The
    // "e" after them starts a new literal, since \x9fe would be read as one escape.
    const std::string text = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win32

[Software\\Bethesda Softworks\\Oblivion] 1700000000
#time=1d9c1b7e6a3c2f0
"Installed Path"="C:\\Games\\Oblivion\\"
@="default \"value\""
"Expand"=str(2):"%SystemRoot%\\system32"
"Multi"=str(7):"one\0two\0"
"Flags"=dword:0000002a
"Blob"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\
  18,19,1a
"WideHex"=hex(2):25,00,41,00,e9,00,3d,d8,00,de,00,00
"Escapes"="tab\there \x00e9t\xe9 \101\ttab"
"Raw"="Gr)"
                             "\xc3\xbc\xc3\x9f"
                             R"(e"
this line is damaged
"ok"="still read"

[Software\\Wow6432Node\\Some\]Vendor] 1700000001
#time=1d9c1b7e6a3c2f1
"x"=dword:1
)";
    CRegKey root("HKEY_LOCAL_MACHINE");
    // Wine's sections do not name their hive, so the path starts right below the root given here.
    ParseRegText(text, "HKEY_LOCAL_MACHINE", root);

    // Looked up in lower case although the file has "Software": key names are found in any case.
    const auto software = root.FindSubKey("software");
    ASSERT_NE(software, nullptr);
    const auto game = software->FindSubKey("Bethesda Softworks");
    ASSERT_NE(game, nullptr);
    const auto oblivion = game->FindSubKey("Oblivion");
    ASSERT_NE(oblivion, nullptr);

    struct Expected {
        const char* name;
        DWORD type;
        std::string data;
    };
    // The second zero after "two" is added by the reader, since the quoted text holds only the
    // first. In WideHex two bytes make a character: e9,00 becomes c3 a9 in UTF-8, and the
    // surrogate pair 3d,d8,00,de becomes the four bytes f0 9f 98 80. In Escapes, \x00e9 and \xe9
    // both give c3 a9, and \101 is octal for 65, an "A".
    const std::vector<Expected> values = {
        {"Installed Path", REG_SZ, "C:\\Games\\Oblivion\\\0"s},
        {"", REG_SZ, "default \"value\"\0"s},
        {"Expand", REG_EXPAND_SZ, "%SystemRoot%\\system32\0"s},
        {"Multi", REG_MULTI_SZ, "one\0two\0\0"s},
        {"Flags", REG_DWORD, "\x2a\0\0\0"s},
        {"Blob", REG_BINARY,
         "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e"
         "\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a"s},
        {"WideHex", REG_EXPAND_SZ, "%A\xc3\xa9\xf0\x9f\x98\x80\0"s},
        {"Escapes", REG_SZ, "tab\there \xc3\xa9t\xc3\xa9 A\ttab\0"s},
        {"Raw", REG_SZ,
         "Gr\xc3\xbc\xc3\x9f"
         "e\0"s},
        {"ok", REG_SZ, "still read\0"s},
    };
    // The #time line and the damaged line add no value, and the value after the damaged one is
    // still read.
    ASSERT_EQ(oblivion->Values().size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].name);
        EXPECT_EQ(oblivion->Values()[i].name, values[i].name);
        EXPECT_EQ(oblivion->Values()[i].type, values[i].type);
        EXPECT_EQ(oblivion->Values()[i].data, values[i].data);
    }

    const auto wow = software->FindSubKey("Wow6432Node");
    ASSERT_NE(wow, nullptr);
    // The escaped bracket belongs to the name and does not end the section.
    const auto vendor = wow->FindSubKey("Some]Vendor");
    ASSERT_NE(vendor, nullptr);
    ASSERT_NE(vendor->FindValue("x"), nullptr);
    // One digit is enough for a dword; it is filled up to four bytes.
    EXPECT_EQ(vendor->FindValue("x")->data, "\x01\0\0\0"s);
}

TEST(RegFileTest, TextThatIsNoRegistryFileReadsAsNothing) {
    // Most of these hold a sound section, so it is the header alone that must stop them: missing,
    // cut short, misspelled or of another version. One byte-order mark is accepted by the next
    // test, but two are not.
    const std::vector<std::string> texts = {
        "",
        "\xff\xfe\0\x01garbage\n[HKEY_CURRENT_USER\\a]\n\"x\"=dword:1\n"s,
        "Windows Registry Editor Version 4.00\n\n[HKEY_CURRENT_USER\\a]\n\"x\"=dword:1\n",
        "Windows Registry Editr Version 5.00\n\n[HKEY_CURRENT_USER\\a]\n\"x\"=dword:1\n",
        "[HKEY_CURRENT_USER\\a]\n\"x\"=dword:1\n",
        "WINE REGISTRY Version 1\n\n[a] 1\n\"x\"=dword:1\n",
        "Windows Registry Editor",
        // UTF-16 with the bytes the other way round.
        "\xfe\xff\0W\0i\0n\0d\0o\0w\0s"s,
        "\xef\xbb\xbf\xef\xbb\xbfWindows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\a]\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        CRegKey root(kUser);
        EXPECT_FALSE(ParseRegText(text, kUser, root).isRegistry);
        // The root must be left untouched, not filled with what came before the text was refused.
        EXPECT_TRUE(root.Values().empty());
        EXPECT_TRUE(root.SubKeys().empty());
    }
}

// What regedit and hand-editing produce besides our own file.
TEST(RegFileTest, ReadsByteOrderMarksUtf16AndTheOldHeader) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<RegValue> values; // of HKEY_CURRENT_USER\Software\Corvane\Tarrow
    };
    // The encoding matters for hex texts. In the UTF-16 export 25,00,54,00 is "%T", two bytes a
    // character, while the REGEDIT4 file spells it 25,54. Plain binary such as dlg_rc is never
    // converted: its bytes stay as they are in the file.
    const std::vector<Case> cases = {
        {"UTF-8 byte-order mark",
         "\xef\xbb\xbfWindows Registry Editor Version 5.00\n\n"
         "[HKEY_CURRENT_USER\\Software\\Corvane\\Tarrow]\n"
         "\"src_dir\"=\"C:\\\\Games\\\\Data\"\n\"tab\"=dword:00000001\n",
         {{"src_dir", REG_SZ, "C:\\Games\\Data\0"s}, {"tab", REG_DWORD, "\x01\0\0\0"s}}},
        {"regedit's UTF-16LE export",
         Utf16LeFile(u"Windows Registry Editor Version 5.00\r\n\r\n"
                     u"[HKEY_CURRENT_USER\\Software\\Corvane\\Tarrow]\r\n"
                     u"\"dst_dir\"=\"D:\\\\Mods\\\\Gr\u00fc\u00dfe\"\r\n"
                     u"\"tab\"=dword:00000001\r\n"
                     u"\"dlg_rc\"=hex:0a,00,00,00,14,00,00,00,f4,01,00,00,\\\r\n"
                     u"  e8,03,00,00\r\n"
                     u"\"expand\"=hex(2):25,00,54,00,25,00,e9,00,00,00\r\n"
                     u"\"multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                     u"\"\u00e9t\u00e9\"=\"\u20ac\"\r\n"),
         {{"dst_dir", REG_SZ,
           "D:\\Mods\\Gr\xc3\xbc\xc3\x9f"
           "e\0"s},
          {"tab", REG_DWORD, "\x01\0\0\0"s},
          {"dlg_rc", REG_BINARY, "\x0a\0\0\0\x14\0\0\0\xf4\x01\0\0\xe8\x03\0\0"s},
          {"expand", REG_EXPAND_SZ, "%T%\xc3\xa9\0"s},
          {"multi", REG_MULTI_SZ, "a\0b\0\0"s},
          {"\xc3\xa9t\xc3\xa9", REG_SZ, "\xe2\x82\xac\0"s}}},
        {"REGEDIT4, whose texts are 8-bit",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Corvane\\Tarrow]\r\n"
         "\"expand\"=hex(2):25,54,25,00\r\n\"prfx\"=\"textures\\\\\"\r\n",
         {{"expand", REG_EXPAND_SZ, "%T%\0"s}, {"prfx", REG_SZ, "textures\\\0"s}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRegKey root(kUser);
        const RegTextReport report = ParseRegText(c.text, kUser, root);
        EXPECT_TRUE(report.isRegistry);
        // None passed over means that blank lines, carriage returns and the continued dlg_rc line
        // count as understood.
        EXPECT_EQ(report.linesPassedOver, 0u);
        const auto software = root.FindSubKey("Software");
        // Stops at the first missing key, so that a failed read ends at the assertion below and
        // not in a null pointer.
        const auto corvane = software == nullptr ? nullptr : software->FindSubKey("Corvane");
        const auto tarrow = corvane == nullptr ? nullptr : corvane->FindSubKey("Tarrow");
        ASSERT_NE(tarrow, nullptr);
        ASSERT_EQ(tarrow->Values().size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i) {
            SCOPED_TRACE(c.values[i].name);
            EXPECT_EQ(tarrow->Values()[i].name, c.values[i].name);
            EXPECT_EQ(tarrow->Values()[i].type, c.values[i].type);
            EXPECT_EQ(tarrow->Values()[i].data, c.values[i].data);
        }
    }

    // A last odd byte is half a character that is lost.
    CRegKey root(kUser);
    const RegTextReport report = ParseRegText(
        Utf16LeFile(u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\a]\r\n") + "x",
        kUser, root);
    EXPECT_TRUE(report.isRegistry);
    EXPECT_EQ(report.linesPassedOver, 1u);
    EXPECT_NE(root.FindSubKey("a"), nullptr);
}

TEST(RegFileTest, DamagedLinesArePassedOverAndSoAreValuesUnderADamagedSection) {
    // A value belongs to the section line above it, even when that line is damaged or of another
    // hive; otherwise "lost" and "foreign" would land in "good". [HKEY_CURRENT_USER\GOOD] opens
    // the first key again, as case does not matter. The last line promises a continuation that
    // never comes.
    const std::string text = "Windows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "\"orphan\"=dword:00000001\r\n"
                             "[HKEY_CURRENT_USER\\good]\r\n"
                             "\"a\"=dword:00000001\r\n"
                             "\"b\"=dword:123456789\r\n"
                             "\"c\"=hex:01,2g\r\n"
                             "\"d\"=\"unterminated\r\n"
                             "\"e\"=\"unknown escape \\q\"\r\n"
                             "\"f\"=hex:01,02,\\\r\n"
                             "  03,zz\r\n"
                             "\"f2\"=hex:01,,02\r\n"
                             "\"f3\"=\"text\" trailing\r\n"
                             "unquoted=dword:00000001\r\n"
                             "\"g\"=dword:00000007\r\n"
                             "[HKEY_CURRENT_USER\\broken\r\n"
                             "\"lost\"=dword:00000001\r\n"
                             "[HKEY_LOCAL_MACHINE\\other]\r\n"
                             "\"foreign\"=dword:00000001\r\n"
                             "[HKEY_CURRENT_USER\\\\empty part]\r\n"
                             "\"lost\"=dword:00000001\r\n"
                             "[HKEY_CURRENT_USER\\GOOD]\r\n"
                             "\"h\"=\"after\"\r\n"
                             "\"tail\"=hex:01,\\\r\n";
    CRegKey root(kUser);
    // A value continued with a backslash counts once, so f and its second line are one. The sum is
    // 1 for the orphan, 8 for b, c, d, e, f, f2, f3 and the unquoted name, 6 for three bad
    // sections with a value each, and 1 for the tail: 16.
    const RegTextReport report = ParseRegText(text, kUser, root);

    EXPECT_TRUE(report.isRegistry);
    // Every line above but the header, the blank one, the sections that parse and a, g, h.
    EXPECT_EQ(report.linesPassedOver, 16u);
    EXPECT_TRUE(root.Values().empty());
    ASSERT_EQ(root.SubKeys().size(), 1u);
    const auto good = root.SubKeys()[0];
    // The spelling met first stays when the key is opened again as GOOD.
    EXPECT_EQ(good->Name(), "good");
    std::vector<std::string> names;
    for (const RegValue& value : good->Values()) {
        names.push_back(value.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "g", "h"}));
    EXPECT_TRUE(good->SubKeys().empty());
}

// A section of the given depth below the hive's root, in either dialect, and one value in it.
std::string DeepSection(bool wine, size_t depth) {
    std::string path = wine ? "" : kUser;
    for (size_t level = 0; level < depth; ++level) {
        // Wine's path starts empty, so its first key takes no separator; regedit's starts with the
        // hive and always needs one. Depth 2 gives "k\\k" in Wine's file and
        // "HKEY_CURRENT_USER\k\k" in regedit's.
        path += path.empty() ? "k" : wine ? "\\\\k" : "\\k";
    }
    return wine ? "WINE REGISTRY Version 2\n\n[" + path + "] 1700000000\n\"v\"=dword:00000001\n"
                : "Windows Registry Editor Version 5.00\n\n[" + path + "]\n\"v\"=dword:00000001\n";
}

TEST(RegFileTest, KeysNestedDeeperThanAnyHiveArePassedOver) {
    struct Case {
        bool wine;
        size_t depth;
        bool read;
    };
    // kMaxKeyDepth itself is still read and one more is not, in both forms. The root does not
    // count as a level.
    const std::vector<Case> cases = {
        {false, kMaxKeyDepth, true}, {false, kMaxKeyDepth + 1, false},
        {true, kMaxKeyDepth, true},  {true, kMaxKeyDepth + 1, false},
        {true, 200'000, false},      {false, 50'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.wine ? " in Wine's form" : " in regedit's"));
        CRegKey root(kUser);
        const RegTextReport report = ParseRegText(DeepSection(c.wine, c.depth), kUser, root);
        EXPECT_TRUE(report.isRegistry);
        // The section and the value under it.
        EXPECT_EQ(report.linesPassedOver, c.read ? 0u : 2u);
        size_t depth = 0;
        // Follows the only child at each level in a loop, so the check itself needs no deep
        // recursion.
        const CRegKey* key = &root;
        for (; !key->SubKeys().empty(); key = key->SubKeys()[0].get()) {
            ++depth;
        }
        // A section that is too deep adds no key at all, not even its upper levels. The walk then
        // ends at the root, which must not have received the value.
        EXPECT_EQ(depth, c.read ? c.depth : 0u);
        EXPECT_EQ(key->FindValue("v") != nullptr, c.read);
    }
}

class RegFileSaveTest : public testing::Test {
protected:
    // One key with one value is enough to tell the new text from what a test put in the file
    // before.
    RegFileSaveTest() : m_root(kUser) {
        m_root.AddSubKey("Software")->SetValue("v", REG_SZ, "new\0"s);
    }

    CTempFolder m_folder;
    CRegKey m_root;
};

TEST_F(RegFileSaveTest, CreatesTheFolderAndLeavesNoTemporaryFile) {
    const fs::path file = m_folder.Path() / "config" / "varnhold" / "user.reg";
    ASSERT_TRUE(SaveRegFile(file.string(), kUser, m_root));
    // The first save has to create both folders, the second has to replace a file that exists.
    ASSERT_TRUE(SaveRegFile(file.string(), kUser, m_root));

    EXPECT_EQ(ReadText(file), FormatRegText(m_root, kUser));
    EXPECT_EQ(FolderEntries(file.parent_path()), std::vector<std::string>{"user.reg"});
    const RegFileContent content = LoadRegFile(file.string(), kUser);
    EXPECT_EQ(content.state, RegFileState::Read);
    // The trees are compared through their text, which shows names, types, data and order at once.
    EXPECT_EQ(FormatRegText(*content.root, kUser), FormatRegText(m_root, kUser));
}

TEST_F(RegFileSaveTest, ReplacesTheFileWholeKeepingItsModeAndLinks) {
    const fs::path real = m_folder.Path() / "real.reg";
    const fs::path link = m_folder.Path() / "user.reg";
    // The old content is far longer than the new, so writing over it without cutting it off would
    // leave a tail of x.
    WriteText(real, std::string(10000, 'x'));
    // Group read without read for others is a mode that the replacing file must take over from the
    // old one.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, link);

    // Saving through the link must replace the file it leads to; a rename onto the link's own name
    // would turn the link into a plain file.
    ASSERT_TRUE(SaveRegFile(link.string(), kUser, m_root));

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadText(real), FormatRegText(m_root, kUser));
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only the file and the link; a temporary file would be the third entry.
    EXPECT_EQ(FolderEntries(m_folder.Path()).size(), 2u);
}

TEST_F(RegFileSaveTest, AFailedWriteLeavesWhatWasThereAndNoTemporaryFile) {
    // A folder in the file's place cannot be replaced by the rename.
    const fs::path occupied = m_folder.Path() / "user.reg";
    // Makes user.reg a folder with something in it.
    WriteText(occupied / "inside", "kept");
    EXPECT_FALSE(SaveRegFile(occupied.string(), kUser, m_root));
    EXPECT_EQ(ReadText(occupied / "inside"), "kept");
    EXPECT_EQ(FolderEntries(m_folder.Path()), std::vector<std::string>{"user.reg"});

    // A file where the folder should be cannot be made a folder.
    WriteText(m_folder.Path() / "plain", "kept");
    // The path needs "plain" to be a folder, so the save fails before there is any place for a
    // temporary file.
    EXPECT_FALSE(SaveRegFile((m_folder.Path() / "plain" / "user.reg").string(), kUser, m_root));
    EXPECT_EQ(ReadText(m_folder.Path() / "plain"), "kept");
}

TEST_F(RegFileSaveTest, AReadOnlyFolderKeepsTheOldFile) {
    const fs::path folder = m_folder.Path() / "locked";
    WriteText(folder / "user.reg", "old");
    // Others need the right to pass through the outer folder, or the save would fail there and not
    // at the locked one.
    fs::permissions(m_folder.Path(), fs::perms::owner_all | fs::perms::others_exec);
    // Nobody but root can create an entry in a folder without write permission, so neither a
    // temporary file nor a rename is possible.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    ExpectAsUnprivileged([&] {
        CRegKey root(kUser);
        root.AddSubKey("Software")->SetValue("v", REG_SZ, "new\0"s);
        EXPECT_FALSE(SaveRegFile((folder / "user.reg").string(), kUser, root));
    });
    // Write permission comes back so that the folder can be emptied when the test ends.
    fs::permissions(folder, fs::perms::owner_all);
    // The old text also shows that a save does not fall back to writing into the file in place.
    EXPECT_EQ(ReadText(folder / "user.reg"), "old");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"user.reg"});
}

TEST_F(RegFileSaveTest, LoadTellsWhatAWriteMayDoWithTheFile) {
    const std::string good = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\a]\n"
                             "\"x\"=dword:00000001\n";
    struct Case {
        const char* what;
        std::string bytes; // null: no file written
        RegFileState state;
        bool readsA; // the key "a" was read
    };
    // Damaged means that writing the hive back would lose something: an unknown header, a line
    // that was not understood or a section of another hive. What could be read is still handed
    // over, as the key "a" shows. A file that is empty or blank has nothing to lose and counts as
    // Read, although ParseRegText does not take an empty text for a registry file.
    const std::vector<Case> cases = {
        {"our file", good, RegFileState::Read, true},
        {"empty file", "", RegFileState::Read, false},
        {"blank lines", "\n\r\n  \n", RegFileState::Read, false},
        {"binary garbage", "\0\xff garbage \x01\x02"s, RegFileState::Damaged, false},
        {"damaged header", "Windows Registry Editor Versio 5.00\n[HKEY_CURRENT_USER\\a]\n",
         RegFileState::Damaged, false},
        {"a damaged line", good + "\"y\"=dword:xyz\n", RegFileState::Damaged, true},
        {"another hive's section", good + "[HKEY_LOCAL_MACHINE\\b]\n\"z\"=dword:00000001\n",
         RegFileState::Damaged, true},
    };
    const fs::path file = m_folder.Path() / "user.reg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(file, c.bytes);
        const RegFileContent content = LoadRegFile(file.string(), kUser);
        ASSERT_NE(content.root, nullptr);
        EXPECT_EQ(content.root->Name(), kUser);
        EXPECT_EQ(content.state, c.state);
        EXPECT_EQ(content.root->FindSubKey("a") != nullptr, c.readsA);
        // The exact bytes come along only for a damaged file, where they are what KeepAsideRegFile
        // needs for its copy.
        EXPECT_EQ(content.original, c.state == RegFileState::Damaged ? c.bytes : "");
    }
}

TEST_F(RegFileSaveTest, MissingAndUnopenableFilesLoadAsEmptyHives) {
    const fs::path fifo = m_folder.Path() / "fifo.reg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path loop = m_folder.Path() / "loop.reg";
    // The link leads to its own name, so opening it fails although the entry exists.
    fs::create_symlink(loop.filename(), loop);
    WriteText(m_folder.Path() / "plain", "not a folder");
    struct Case {
        fs::path path;
        RegFileState state;
    };
    // A path is Missing when nothing is there, even if a folder on the way is absent or is a plain
    // file. It is Unopenable when an entry exists that cannot be opened as a file.
    const std::vector<Case> cases = {
        {m_folder.Path() / "missing.reg", RegFileState::Missing},
        {m_folder.Path() / "no folder" / "user.reg", RegFileState::Missing},
        {m_folder.Path() / "plain" / "user.reg", RegFileState::Missing},
        {m_folder.Path(), RegFileState::Unopenable},
        // Must not wait for a writer.
        {fifo, RegFileState::Unopenable},
        {loop, RegFileState::Unopenable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const RegFileContent content = LoadRegFile(c.path.string(), kUser);
        // There is a root with the hive's name even when nothing was read, so callers need no null
        // check.
        ASSERT_NE(content.root, nullptr);
        EXPECT_EQ(content.root->Name(), kUser);
        EXPECT_TRUE(content.root->Values().empty());
        EXPECT_TRUE(content.root->SubKeys().empty());
        EXPECT_EQ(content.state, c.state);
        EXPECT_TRUE(content.original.empty());
    }
}

TEST_F(RegFileSaveTest, KeptAsideFilesNeverReplaceEarlierOnes) {
    const fs::path file = m_folder.Path() / "user.reg";
    // A zero byte, a byte that is no text and an empty content must all be kept exactly as they
    // are.
    const std::vector<std::string> originals = {"first\0\xff"s, "second", ""};
    const std::vector<std::string> names = {"user.reg.bad", "user.reg.bad.1", "user.reg.bad.2"};
    for (size_t i = 0; i < originals.size(); ++i) {
        // The first free name is taken: ".bad", then ".bad.1", then ".bad.2". The path returned
        // tells the caller which one it was.
        EXPECT_EQ(KeepAsideRegFile(file.string(), originals[i]),
                  (m_folder.Path() / names[i]).string());
    }
    for (size_t i = 0; i < originals.size(); ++i) {
        EXPECT_EQ(ReadText(m_folder.Path() / names[i]), originals[i]) << names[i];
    }
    EXPECT_FALSE(fs::exists(file));
    // There is no user.reg to take a mode from yet, so the copy is open to its owner only.
    EXPECT_EQ(fs::status(m_folder.Path() / names[0]).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    // The copy is as private as the file it stands for.
    WriteText(file, "x");
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file, mode);
    const fs::path fourth = m_folder.Path() / "user.reg.bad.3";
    // Now user.reg exists, and the copy takes its mode, including read for the group.
    EXPECT_EQ(KeepAsideRegFile(file.string(), "x"), fourth.string());
    EXPECT_EQ(fs::status(fourth).permissions(), mode);

    // An empty result means that no copy was made. Unlike SaveRegFile, this call does not create a
    // missing folder.
    EXPECT_EQ(KeepAsideRegFile((m_folder.Path() / "no folder" / "user.reg").string(), "x"), "");
}

} // namespace
