/*
 * Searches raw bytes for texture paths, each stored as a four-byte little-endian length followed
 * by text that ends in a known extension. Scan runs the scanner under test, while
 * ScanByEveryPosition gets the same answer by brute force and serves as the reference. The tests
 * compare both with a table of edge cases, then with each other on random bytes, and last hold the
 * scanner against the paths listed for sample models. Results are pairs of offset and path, where
 * the offset is that of the length field and not of the text.
 */
#include "WideScan.h"

#include "AsciiCase.h"
#include "ByteOrder.h"
#include "Corpus.h"
#include "NifFixture.h"
#include "TempFolder.h"
#include "TextureScanner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using fixture::Filler;
using fixture::Le32;
using fixture::Load;
using fixture::Ref;
using namespace std::string_literals;

namespace {

using Found = std::vector<std::pair<uint32_t, std::string>>;

// Goes through a CByteBuffer, which is what the scanner takes, and reduces its results to pairs
// that compare and print easily.
Found Scan(std::string_view bytes) {
    CByteBuffer buffer(4096);
    Load(buffer, bytes);
    Found found;
    for (TextureRef& ref : WideScanTextures(buffer)) {
        found.emplace_back(ref.offset, std::move(ref.path));
    }
    return found;
}

// Every start, every end, one position at a time: for each end behind an extension the longest
// string whose length field reads its length and that holds no zero, none overlapping the one
// before.
Found ScanByEveryPosition(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    Found found;
    size_t taken = 0; // end of the last string found
    // Eight bytes are the least a string can take: four of length and four of extension.
    for (size_t end = 8; end <= bytes.size(); ++end) {
        bool extension = false;
        for (const std::string_view known : kTextureExtensions) {
            extension = extension || EqualsIgnoringAsciiCase(bytes.substr(end - 4, 4), known);
        }
        if (!extension) {
            continue;
        }
        // Starts run upwards, so the first match for an end is the longest. Only the text has to
        // begin at or after taken; its length field may share the last bytes of the string before.
        for (size_t start = std::max(taken, size_t{4}); start + 4 <= end; ++start) {
            int32_t length = 0;
            // A negative length turns into a huge size_t in the cast and can never equal a
            // distance of at most 2048.
            if (end - start <= 2048 && ReadLe32(data, bytes.size(), start - 4, length) &&
                static_cast<size_t>(length) == end - start &&
                bytes.substr(start, end - start).find('\0') == std::string_view::npos) {
                found.emplace_back(static_cast<uint32_t>(start - 4),
                                   std::string(bytes.substr(start, end - start)));
                taken = end;
                break;
            }
        }
    }
    return found;
}

TEST(WideScanTest, FindsStringsEndingInAnExtension) {
    // With the extension these are 2048 and 2049 bytes, one on each side of the limit.
    const std::string longest = std::string(2044, 'a') + ".dds";
    const std::string tooLong = std::string(2045, 'a') + ".dds";
    struct Case {
        const char* name;
        std::string bytes;
        Found expected;
    };
    // Offsets follow from the sizes: "textures/rock.dds" has 17 bytes and its length field four,
    // so the string after it starts at 21. The cases that expect nothing each break one condition,
    // such as a length of 6 over "a.dds!", which ends one byte behind the extension.
    const std::vector<Case> cases = {
        {"plain", Filler(3) + Ref("textures\\rock.dds") + "!", {{3, "textures\\rock.dds"}}},
        {"forward slash",
         Ref("textures/rock.dds") + Ref("b.tga"),
         {{0, "textures/rock.dds"}, {21, "b.tga"}}},
        {"upper-case and mixed-case extensions",
         Ref("TEXTURES\\ROCK.DDS") + Ref("a.Png"),
         {{0, "TEXTURES\\ROCK.DDS"}, {21, "a.Png"}}},
        {"bytes from 0x80 up",
         Ref("textures\\\xE9t\xE9\xFF.bmp"),
         {{0, "textures\\\xE9t\xE9\xFF.bmp"}}},
        {"CR and LF inside", Ref("evil\r\nants\\IS\nok.jpg"), {{0, "evil\r\nants\\IS\nok.jpg"}}},
        {"a wrong length field before a right one",
         Le32(99) + "wrong.dds" + Le32(3) + "short.tga" + Ref("right.dds"),
         {{26, "right.dds"}}},
        {"at the buffer's end", Filler(2) + Ref("end.dds"), {{2, "end.dds"}}},
        {"a bare extension", Ref(".DDS"), {{0, ".DDS"}}},
        {"two extensions in one string",
         Ref("a.dds.tga") + Ref("b.tga.dds"),
         {{0, "a.dds.tga"}, {13, "b.tga.dds"}}},
        {"the longest length", Ref(longest) + Ref("x.dds"), {{0, longest}, {2052, "x.dds"}}},
        {"above the longest length", Ref(tooLong), {}},
        {"a zero inside", Le32(8) + "ab\0c.dds!"s, {}},
        {"an extension not at the end", Ref("a.ddsx") + Ref("a.jpeg"), {}},
        {"a length that takes in the bytes after", Le32(6) + "a.dds!", {}},
        {"fewer than four bytes in front", "\0\0\0a.dds"s, {}},
        {"negative length", Le32(-5) + "a.dds", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Scan(c.bytes), c.expected);
        EXPECT_EQ(ScanByEveryPosition(c.bytes), c.expected);
    }
}

// The fast scan jumps from dot to dot and keeps the last zero byte; the plain one tries every
// start and end. Random bytes rich in what matters: zeros, dots, extension letters in either
// case, length fields right and wrong, and paths with the bytes only this scan accepts.
TEST(WideScanTest, AgreesWithAScanOfEveryPosition) {
    // A fixed seed gives the same rounds on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    const std::string pathBytes = "aB\\/ .\r\n\x80\xE9"s;
    // The s suffix keeps the bytes after the leading zero; as a plain C string this would be
    // empty, and pick would divide by zero.
    const std::string noiseBytes = "\0.dDsStTgGaApPnNbBmMjJ\x05\x07\xFF"s;
    const std::vector<std::string> extensions = {".dds", ".TGA", ".Png", ".bMp", ".jpg", ".jpe"};
    auto pick = [&](const std::string& from) { return from[random() % from.size()]; };
    size_t strings = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int pieces = static_cast<int>(random() % 12);
        for (int i = 0; i < pieces; ++i) {
            std::string path;
            for (size_t n = random() % 12; n > 0; --n) {
                path += pick(pathBytes);
            }
            path += extensions[random() % extensions.size()];
            switch (random() % 4) {
            case 0:
                bytes += Ref(path);
                break;
            case 1:
                // The length is off by -2 to +2 and right one time in five: a path of 9 bytes gets
                // 7 to 11. A path has at least its four extension bytes, so the field stays
                // positive.
                bytes += Le32(static_cast<int32_t>(path.size() + random() % 5) - 2) + path;
                break;
            case 2:
                // Cuts up to three bytes off the front of the length field, so that the bytes of
                // the piece before take their place.
                bytes += Ref(path).substr(random() % 4);
                break;
            default:
                for (size_t n = random() % 10; n > 0; --n) {
                    bytes += pick(noiseBytes);
                }
            }
        }
        // Prints the bytes of the failing round, escaped where they are not printable.
        SCOPED_TRACE(testing::PrintToString(bytes));
        const Found expected = ScanByEveryPosition(bytes);
        ASSERT_EQ(Scan(bytes), expected);
        strings += expected.size();
    }
    // The rounds found strings at all, so the comparison had something to compare.
    EXPECT_GT(strings, 1000u);
}

// "\xNN" in the list stands for a control byte.
std::string Unescape(std::string_view text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        int value = -1;
        // The size check comes before text[i + 2] and text[i + 3] are read, so an escape cut short
        // at the end stays as text.
        if (text.substr(i, 2) == "\\x" && i + 4 <= text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            value = std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16);
        }
        // A backslash also separates folders, so "\x" can be the start of a real name. Only
        // control bytes are converted: "\x0D" becomes one byte, while "textures\xab.dds" stays as
        // it is.
        if (value >= 0 && (value < 0x20 || value == 0x7F)) {
            bytes += static_cast<char>(value);
            // The loop's own step adds the fourth character of the escape.
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The paths a structural parser reads from each sample model: every one is among the strings
// the wide scan finds, as often as the parser lists it.
TEST(WideScanTest, SeesEveryPathOfTheSampleModels) {
    VARNHOLD_SKIP_WITHOUT_CORPUS();
    const std::filesystem::path folder = corpus::Folder();
    std::istringstream list(ReadText(folder / "structural-paths.tsv"));
    std::string line;
    // The first line is read to show that the list has content, and its text is not used; entries
    // start with the second.
    ASSERT_TRUE(std::getline(list, line)) << "structural-paths.tsv is missing or empty";
    std::map<std::string, std::vector<std::string>> listed;
    while (std::getline(list, line)) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // The model's name stands before the first tab and the path after it. A path listed twice
        // is kept twice, since the count matters below.
        listed[line.substr(0, tab)].push_back(Unescape(std::string_view(line).substr(tab + 1)));
    }
    ASSERT_FALSE(listed.empty());
    for (const auto& [model, paths] : listed) {
        SCOPED_TRACE(model);
        std::map<std::string, int> found;
        for (const auto& [offset, path] : Scan(ReadText(folder / model))) {
            ++found[path];
        }
        ASSERT_FALSE(found.empty()) << "nothing found in " << (folder / model);
        for (const std::string& path : paths) {
            // Each listed path uses up one find, so a path listed twice but found once fails the
            // second time (0 > 0). One never found starts at 0 and fails at once, while finds
            // beyond the list are allowed.
            EXPECT_GT(found[path]--, 0) << testing::PrintToString(path);
        }
    }
}

} // namespace
