/*
 * Checks the search for texture paths in a model's bytes, from the test of a single character up
 * to a walk over a whole buffer. A reference is a four-byte length field followed by the path; the
 * search looks for an extension, walks back from its dot to the field, and resumes just past the
 * string. The small steps are checked with tables. The complete search is then compared with a
 * plain scanner written here that steps one byte at a time, over chosen and pseudo-random buffers,
 * including where it reports progress and where a refused report stops it.
 */
#include "TextureScanner.h"

#include "NifFixture.h"
#include "NifRewriter.h"
#include "PlainScan.h"
#include "TextureWalk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using fixture::CScriptedProgress;
using fixture::Filler;
using fixture::Fraction;
using fixture::Le32;
using fixture::Load;
using fixture::ProgressReport;
using fixture::Ref;

namespace {

// The distance between progress reports, in bytes. The reference scanner and the boundary cases
// are built on this value, so it has to equal the interval the engine uses.
constexpr uint32_t kTick = 262144;

TEST(TextureScannerTest, PathCharactersArePrintableAsciiExceptSix) {
    // Both ends of the printable range, 0x20 and 0x7E, are tested with their neighbours. ':' and
    // '|' are accepted while '/' is not, which later cases rely on.
    const std::vector<std::pair<uint8_t, bool>> cases = {
        {0x00, false}, {0x1F, false}, {0x20, true}, {0x7E, true}, {0x7F, false}, {0x80, false},
        {0xEE, false}, {0xFF, false}, {'a', true},  {'Z', true},  {'0', true},   {'\\', true},
        {':', true},   {'|', true},   {'.', true},  {'_', true},  {'?', false},  {'"', false},
        {'<', false},  {'>', false},  {'/', false}, {'*', false},
    };
    for (const auto& [byte, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(byte));
        EXPECT_EQ(IsPathChar(byte), expected);
    }
}

TEST(TextureScannerTest, ExtensionNeedsOneByteAfterIt) {
    struct Case {
        std::string bytes;
        uint32_t pos;
        bool expected;
    };
    // In "x.ddsy" the extension at 1 ends at 5, below the length of 6, and counts; in "x.dds" it
    // ends at the buffer's end and does not. Extensions match in lower case only.
    const std::vector<Case> cases = {
        {"x.ddsy", 1, true}, {"x.ddsy", 0, false}, {"x.ddsy", 2, false},
        {"x.dds", 1, false}, {".dds", 0, false},   {".tga!", 0, true},
        {".png!", 0, true},  {".bmp!", 0, true},   {".jpg!", 0, true},
        {".DDS!", 0, false}, {".jpeg", 0, false},  {".dd", 0, false},
        {"", 0, false},      {"x.ddsy", 6, false}, {"x.ddsy", UINT32_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes + " at " + std::to_string(c.pos));
        CByteBuffer buffer(4096);
        Load(buffer, c.bytes);
        // The search returns the buffer's length when it finds nothing. Without the range check,
        // position 6 in the six bytes of "x.ddsy" would compare equal to that result and pass for
        // a hit.
        EXPECT_EQ(c.pos < buffer.GetLength() && FindTextureExtension(buffer, c.pos) == c.pos,
                  c.expected);
        // PlainExtensionAt is the yardstick of the comparison tests further down, so it has to
        // pass the same table.
        EXPECT_EQ(PlainExtensionAt(buffer, c.pos), c.expected);
    }
}

// The byte that stops the walk is taken as the last of the four field bytes. That works for valid
// fields because a little-endian length of at most 2048 ends in zero bytes, which are no path
// characters.
TEST(TextureScannerTest, LocateLengthFieldWalksBackToTheFirstNonPathByte) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t hit;
        int32_t length;
        uint32_t field; // meaningful only for a length
    };
    // After three filler bytes the field lies at 3 to 6 and the dot of textures\rock.dds at 20.
    // With a '/' in the path the walk stops too soon and reads the bytes "res/" as a length, far
    // above 2048. With 0x80 it reads 00 00 61 80, which is negative. Length 0 is accepted at this
    // stage and refused later by the search.
    const std::vector<Case> cases = {
        {"plain", Le32(5) + "a.dds!", 5, 5, 0},
        {"after filler", Filler(3) + Ref("textures\\rock.dds") + "!", 20, 17, 3},
        {"second of two back to back", Ref("a.dds") + Ref("bb.tga") + "!", 15, 6, 9},
        {"zero", Le32(0) + "a.dds!", 5, 0, 0},
        {"largest", Le32(2048) + "a.dds!", 5, 2048, 0},
        {"too large", Le32(2049) + "a.dds!", 5, ScanEnd, 0},
        {"slash reads far above the limit", Le32(17) + "textures/rock.dds!", 17, ScanEnd, 0},
        {"high byte reads negative",
         Le32(6) + "a\x80"
                   "b.dds!",
         7, ScanEnd, 0},
        {"walk reaches the start", "abc.dds!", 3, ScanEnd, 0},
        {"fewer than four bytes in front", std::string("\x05\x00", 2) + "a.dds!", 3, ScanEnd, 0},
        {"hit at the start", ".dds!", 0, ScanEnd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteBuffer buffer(4096);
        Load(buffer, c.bytes);
        uint32_t pos = c.hit;
        EXPECT_EQ(LocateLengthField(pos, buffer), c.length);
        // The position is only checked on success, where it has been moved from the dot to the
        // field.
        if (c.length >= 0) {
            EXPECT_EQ(pos, c.field);
        }
    }
}

TEST(TextureScannerTest, ReadTexturePathStopsAtTheEndOfTheBuffer) {
    struct Case {
        uint32_t offset;
        int32_t length;
        bool complete;
        std::string path;
    };
    // The offset is that of the field, so the string starts four bytes later, and the length comes
    // from the argument, not from the buffer. Asking for 5 bytes where 4 remain returns false but
    // still hands over those 4. A zero byte does not end the string.
    const std::vector<Case> cases = {
        {0, 3, true, std::string("ab\0", 3)},
        {0, 4, true, std::string("ab\0x", 4)},
        {0, 5, false, std::string("ab\0x", 4)},
        {0, 0, true, ""},
        {4, 0, true, ""},
        {4, 1, false, ""},
        {100, 2, false, ""},
    };
    CByteBuffer buffer(4096);
    Load(buffer, Le32(3) + std::string("ab\0x", 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + ", " + std::to_string(c.length));
        // Even a read of no bytes must clear what the string held before.
        std::string path = "left over";
        EXPECT_EQ(ReadTexturePath(c.offset, c.length, buffer, path), c.complete);
        EXPECT_EQ(path, c.path);
    }
}

// Walks a buffer as the listing does: every reference, each resumed just past its string.
std::vector<std::pair<uint32_t, std::string>> ListAll(const std::string& bytes) {
    CByteBuffer buffer(4096);
    Load(buffer, bytes);
    // Without a progress object the walk has nothing that could cancel it.
    CNifRewriter rewriter(nullptr);
    std::vector<std::pair<uint32_t, std::string>> found;
    uint32_t pos = 0;
    int32_t length = ScanEnd;
    std::string path;
    // Ends on a negative result from the search or on a string that runs past the buffer; such a
    // string is not listed.
    while ((length = rewriter.FindNextTexture(pos, buffer)) >= 0 &&
           ReadTexturePath(pos, length, buffer, path)) {
        // Each reference takes at least its four field bytes, unless the scan went back.
        if (found.size() > bytes.size() / 4) {
            ADD_FAILURE() << "the scan does not move forward";
            break;
        }
        found.emplace_back(pos, path);
        // Four field bytes plus the string: after first.dds at 0, with 9 bytes, the next search
        // starts at 13.
        pos += 4 + static_cast<uint32_t>(length);
    }
    return found;
}

TEST(TextureScannerTest, FindsReferencesByTheirExtension) {
    using Found = std::vector<std::pair<uint32_t, std::string>>;
    // A valid reference placed behind the bytes under test. Whether it is found tells a scan that
    // went on from one that ended. The filler gives its extension the byte it needs after it.
    const std::string after = Ref("later\\valid.dds") + Filler(2);
    struct Case {
        const char* name;
        std::string bytes;
        Found expected;
    };
    // An extension whose field is not valid ends the whole scan, while text without a recognized
    // extension is simply passed over. Where the length says 8, the string is a.dds\x. and the
    // scan resumes inside ".tga", past its dot, so that extension is never seen and the next
    // reference is the one at 15.
    const std::vector<Case> cases = {
        {"17-byte path",
         Filler(5) + Ref("textures\\rock.dds") + Filler(1),
         {{5, "textures\\rock.dds"}}},
        {"every extension",
         Ref("a.dds") + Ref("b.tga") + Ref("c.png") + Ref("d.bmp") + Ref("e.jpg") + Filler(1),
         {{0, "a.dds"}, {9, "b.tga"}, {18, "c.png"}, {27, "d.bmp"}, {36, "e.jpg"}}},
        {"upper-case extension", Filler(2) + Ref("TEXTURES\\ROCK.DDS") + Filler(2), {}},
        {"spaces, colons and other printable bytes",
         Filler(1) + Ref("c:\\my rock|~'.dds") + after,
         {{1, "c:\\my rock|~'.dds"}, {22, "later\\valid.dds"}}},
        {"slash ends the scan", Filler(4) + Ref("textures/rock.dds") + after, {}},
        {"high byte ends the scan", Filler(4) + Ref("tex\xE9tures\\rock.dds") + after, {}},
        {"two extensions found once",
         Filler(2) + Ref("a.tga.dds") + after,
         {{2, "a.tga.dds"}, {15, "later\\valid.dds"}}},
        {"back to back",
         Ref("first.dds") + Ref("second.tga") + Filler(1),
         {{0, "first.dds"}, {13, "second.tga"}}},
        {"path less than four bytes from the start",
         std::string("\x05\x00", 2) + "a.dds" + after,
         {}},
        {"extension in the last four bytes", Filler(3) + Ref("rock.dds"), {}},
        {"one byte after the extension",
         Filler(3) + Ref("rock.dds") + Filler(1),
         {{3, "rock.dds"}}},
        {"string taking in bytes after the extension",
         Le32(8) + "a.dds\\x.tga" + after,
         {{0, "a.dds\\x."}, {15, "later\\valid.dds"}}},
        {"length 2048",
         Filler(1) + Ref("a.dds" + std::string(2043, 'x')) + after,
         {{1, "a.dds" + std::string(2043, 'x')}, {2053, "later\\valid.dds"}}},
        {"length above 2048", Filler(1) + Ref("a.dds" + std::string(2044, 'x')) + after, {}},
        {"empty buffer", "", {}},
        {"no extension", Filler(100) + Ref("textures\\rock") + Filler(100), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListAll(c.bytes), c.expected);
    }
}

TEST(TextureScannerTest, ReferenceThatWouldSendTheScanBackEndsIt) {
    // Resuming after a string that ends before its hit finds the same hit again, and a field in
    // front of the resume position overlaps the reference before.
    const std::string after = Filler(1) + Ref("later\\valid.dds") + Filler(2);
    struct Case {
        const char* name;
        std::string bytes;
        size_t found;
    };
    // In "ab.dds" after three filler bytes the string starts at 7 and the dot is at 9. Length 2
    // ends the string at 9, so resuming would meet the same dot again; length 3 ends it at 10 and
    // the scan can go on to find the second reference.
    const std::vector<Case> cases = {
        {"length 0", Filler(3) + Le32(0) + "a.dds" + after, 0},
        {"ends before the dot", Filler(3) + Le32(1) + "ab.dds" + after, 0},
        {"ends just before the dot", Filler(3) + Le32(2) + "ab.dds" + after, 0},
        {"takes in the dot", Filler(3) + Le32(3) + "ab.dds" + after, 2},
        {"walk runs over an earlier reference", Filler(3) + Ref("ab") + "cd.dds" + after, 0},
        // The walk back from b.dds stops at the zero inside the string before and reads 48.
        {"field inside the string before",
         Ref("a.dds" + std::string("\x30\0\0\0", 4) + "xyz") + "b.dds" + Filler(60) + after, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListAll(c.bytes).size(), c.found);
    }
}

// What one walk did, in a form that can be compared: its steps, with the final negative result
// included, and its progress reports.
struct ScanTrace {
    std::vector<std::pair<int32_t, uint32_t>> steps; // result, and the position on a reference
    std::vector<ProgressReport> ticks;
};

// The scan stepping one byte at a time, ticking on every multiple of the interval it steps on.
class CStepScanner {
public:
    // Reports are counted from 1, so a stopAt of 0 never matches and the scan runs to its end.
    explicit CStepScanner(size_t stopAt) : m_stopAt(stopAt) {}

    // Returns the length and moves pos to the field on a reference; on a negative result pos keeps
    // its value. Reports add up across calls, so stopAt counts over a whole walk and not per call.
    int32_t FindNext(uint32_t& pos, const CByteBuffer& buffer) {
        const uint32_t n = buffer.GetLength();
        uint32_t p = pos;
        if (p >= n) {
            return ScanEnd;
        }
        for (;;) {
            if (PlainExtensionAt(buffer, p)) {
                uint32_t field = p;
                const int32_t length = LocateLengthField(field, buffer);
                // Refuses a field that is not valid, one that starts before the resume position,
                // and a string that ends at or before the dot. The sum is made in 64 bits so that
                // it cannot wrap around.
                if (length < 0 || field < pos || static_cast<uint64_t>(field) + 4 + length <= p) {
                    return ScanEnd;
                }
                pos = field;
                return length;
            }
            ++p;
            // The test follows the step, so the position where a call starts gives no report,
            // while a dot lying on a multiple is reported before it is examined. It also precedes
            // the end check, so a buffer of exactly two intervals reports at its very end.
            if (n >= kTick && p % kTick == 0) {
                // Index 0 of 1, as for a single file.
                m_ticks.push_back({0, 1, Fraction(p, n)});
                if (m_ticks.size() == m_stopAt) {
                    return ScanCancelled;
                }
            }
            if (p >= n) {
                return ScanEnd;
            }
        }
    }

    const std::vector<ProgressReport>& Ticks() const { return m_ticks; }

private:
    size_t m_stopAt;
    std::vector<ProgressReport> m_ticks;
};

// Both scanners go through this one loop, so a difference between their traces comes from the
// scanners and not from the way they are driven.
template <typename Find>
std::vector<std::pair<int32_t, uint32_t>> WalkSteps(const CByteBuffer& buffer, Find find) {
    std::vector<std::pair<int32_t, uint32_t>> steps;
    uint32_t pos = 0;
    for (;;) {
        const int32_t found = find(pos, buffer);
        // On a negative result a fixed 0 is stored, because the position means something only on a
        // reference.
        steps.emplace_back(found, found >= 0 ? pos : 0);
        if (found < 0) {
            return steps;
        }
        // Each reference takes at least its four field bytes, so a buffer of n bytes cannot hold
        // more than n / 4 of them. This turns an endless walk into a failed test.
        if (steps.size() > buffer.GetLength() / 4) {
            ADD_FAILURE() << "the scan does not move forward";
            return steps;
        }
        pos += 4 + static_cast<uint32_t>(found);
    }
}

ScanTrace EngineTrace(const CByteBuffer& buffer, size_t stopAt) {
    CScriptedProgress progress(stopAt);
    const CFileProgress reports(&progress);
    ScanTrace trace;
    trace.steps = WalkSteps(buffer, [&](uint32_t& pos, const CByteBuffer& b) {
        return FindNextTexture(pos, b, reports);
    });
    trace.ticks = progress.Reports();
    return trace;
}

ScanTrace StepTrace(const CByteBuffer& buffer, size_t stopAt) {
    CStepScanner scanner(stopAt);
    ScanTrace trace;
    trace.steps = WalkSteps(
        buffer, [&](uint32_t& pos, const CByteBuffer& b) { return scanner.FindNext(pos, b); });
    trace.ticks = scanner.Ticks();
    return trace;
}

// Bytes with many near misses: extensions, length fields, references, path runs and zeros.
std::string RandomModel(std::mt19937& random, size_t size) {
    constexpr std::string_view kPathBytes = "abcXYZ019\\ _.:-";
    // Takes the remainder of the raw generator output. The C++ standard fixes the sequence of
    // mt19937 but not the results of its distributions, so this way a seed gives the same buffers
    // with any standard library.
    auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
    std::string bytes;
    while (bytes.size() < size) {
        // Five of the twelve choices add structured or disruptive bytes; the other seven add one
        // path character, which makes runs long enough for the walk back to matter.
        switch (pick(12)) {
        case 0:
            bytes += kTextureExtensions[pick(kTextureExtensions.size())];
            break;
        case 1:
            // One field in eight is an arbitrary 32-bit value, often negative or far too large;
            // the others lie between -4 and 59, so that many are plausible and some fall short of
            // or beyond their text.
            bytes += Le32(pick(8) == 0 ? static_cast<int32_t>(random())
                                       : static_cast<int32_t>(pick(64)) - 4);
            break;
        case 2: {
            std::string path;
            for (size_t i = pick(40); i > 0; --i) {
                path.push_back(kPathBytes[pick(kPathBytes.size())]);
            }
            path += kTextureExtensions[pick(kTextureExtensions.size())];
            bytes += Ref(path);
            break;
        }
        case 3:
            bytes.push_back(static_cast<char>(pick(256)));
            break;
        case 4:
            bytes.push_back('\0');
            break;
        default:
            bytes.push_back(kPathBytes[pick(kPathBytes.size())]);
            break;
        }
    }
    // The last piece may be cut off, which also gives references that break off at the buffer's
    // end.
    bytes.resize(size);
    return bytes;
}

TEST(TextureScannerTest, FindTextureExtensionEqualsTestingEveryPosition) {
    std::mt19937 random(20240611);
    std::vector<std::string> buffers = {"", ".", ".dds", ".ddsx", "x.dds", "..ddsx", ".dd.tgax"};
    for (const size_t size : {5u, 64u, 1000u, 5000u}) {
        for (int i = 0; i < 4; ++i) {
            buffers.push_back(RandomModel(random, size));
        }
    }
    for (const std::string& bytes : buffers) {
        SCOPED_TRACE("buffer of " + std::to_string(bytes.size()) + " bytes");
        CByteBuffer buffer(4096);
        Load(buffer, bytes);
        const auto n = static_cast<uint32_t>(bytes.size());
        // Going backwards, next holds the nearest extension at or after p, or the length if there
        // is none, so one pass gives the expected answer for each start.
        uint32_t next = n;
        // Starts two positions past the end, at n + 2, where the search must still return n. The
        // decrement within the condition lets the unsigned counter reach 0 without wrapping.
        for (uint32_t p = n + 3; p-- > 0;) {
            if (PlainExtensionAt(buffer, p)) {
                next = p;
            }
            ASSERT_EQ(FindTextureExtension(buffer, p), p < n ? next : n) << "from " << p;
        }
    }
}

TEST(TextureScannerTest, ScanEqualsTheStepByStepWalk) {
    std::mt19937 random(7);
    // 18 bytes long with its dot at 14; the filler sizes below are worked out from these two
    // numbers.
    const std::string path = "textures\\abcde.dds";
    struct Case {
        std::string name;
        std::string bytes;
    };
    // With kTick - 4 - 14 filler bytes the four-byte field and 14 characters put the dot exactly
    // on the interval; with kTick - 4 - 18 it is the resume position that falls there.
    std::vector<Case> cases = {
        {"one byte short of a tick", Filler(kTick - 1)},
        {"exactly one tick", Filler(kTick)},
        {"one byte past a tick", Filler(kTick + 1)},
        {"two ticks", Filler(2 * kTick)},
        {"three ticks and some", Filler(3 * kTick + 7)},
        {"string across a tick",
         Filler(kTick - 30) + Ref(path + std::string(40, 'x')) + Filler(kTick - 32)},
        {"hit on a tick", Filler(kTick - 4 - 14) + Ref(path) + Filler(kTick)},
        {"resume on a tick", Filler(kTick - 4 - 18) + Ref(path) + Filler(kTick)},
        {"invalid field after a tick",
         Filler(kTick + 100) + Ref("textures/a.dds") + Ref(path) + Filler(kTick)},
        {"string past the end", Filler(2 * kTick - 20) + Le32(100) + path},
    };
    for (int i = 0; i < 6; ++i) {
        cases.push_back({"random small " + std::to_string(i), RandomModel(random, 3000)});
    }
    // Sizes of exactly one interval, exactly two, and a little more reach the report at the end of
    // the buffer as well as those inside it.
    for (const size_t size : {size_t{kTick}, size_t{2 * kTick}, size_t{2 * kTick + 999}}) {
        for (int i = 0; i < 3; ++i) {
            cases.push_back({"random " + std::to_string(size), RandomModel(random, size)});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteBuffer buffer(4096);
        Load(buffer, c.bytes);
        // Runs without a stop and with a stop at the first or second report. A cancelled walk must
        // have made the same steps up to that point.
        for (const size_t stopAt : {size_t{0}, size_t{1}, size_t{2}}) {
            SCOPED_TRACE("stop at tick " + std::to_string(stopAt));
            const ScanTrace expected = StepTrace(buffer, stopAt);
            const ScanTrace actual = EngineTrace(buffer, stopAt);
            EXPECT_EQ(actual.steps, expected.steps);
            EXPECT_EQ(actual.ticks, expected.ticks);
        }
    }
}

TEST(TextureScannerTest, TicksFallOnTheMultiplesSteppedOn) {
    const std::string path = "textures\\abcde.dds";
    const uint32_t n = 2 * kTick;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<uint32_t> ticks;
    };
    // Unlike the comparison above, these positions are written out, so they hold even if both
    // scanners changed alike. A string from kTick - 26 to kTick + 32 is jumped over in one go, and
    // so the report at kTick is missing. A dot on kTick still reports; a resume on kTick does not.
    const std::vector<Case> cases = {
        {"no reference", Filler(n), {kTick, n}},
        {"shorter than a tick", Filler(kTick - 1), {}},
        {"string across the first",
         Filler(kTick - 30) + Ref(path + std::string(40, 'x')) + Filler(kTick - 32),
         {n}},
        {"hit on the first", Filler(kTick - 18) + Ref(path) + Filler(kTick - 4), {kTick, n}},
        {"resume on the first", Filler(kTick - 22) + Ref(path) + Filler(kTick), {n}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteBuffer buffer(4096);
        Load(buffer, c.bytes);
        std::vector<ProgressReport> expected;
        for (const uint32_t tick : c.ticks) {
            expected.push_back({0, 1, Fraction(tick, buffer.GetLength())});
        }
        EXPECT_EQ(EngineTrace(buffer, 0).ticks, expected);
    }
    // The tick at the very end of a buffer whose length is a multiple lies just above 1.0.
    CByteBuffer buffer(4096);
    Load(buffer, Filler(n));
    EXPECT_GT(EngineTrace(buffer, 0).ticks.back().fraction, 1.0f);
}

TEST(TextureScannerTest, TickAnsweredFalseCancelsTheScan) {
    CByteBuffer buffer(4096);
    // The buffer is two bytes short of two intervals and its reference lies well behind the first,
    // so the refusal at kTick must stop the scan before the reference is found.
    Load(buffer, Filler(2 * kTick - 100) + Ref("textures\\a.dds") + Filler(80));
    CScriptedProgress progress(1);
    CNifRewriter rewriter(&progress);
    uint32_t pos = 0;
    EXPECT_EQ(rewriter.FindNextTexture(pos, buffer), ScanCancelled);
    EXPECT_EQ(progress.Reports().size(), 1u);
}

} // namespace
