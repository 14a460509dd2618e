/*
 * Checks an output file that is made in two steps: Write stores the bytes in a folder without
 * showing an entry there, and Name then makes them appear under a path. A Name call uses the
 * output up whether it succeeds or fails, so a second try needs a new Write. Each test works in a
 * temporary folder of its own and judges the outcome by the names, bytes and mode found there.
 */
#include "UnnamedOutput.h"

#include "NifFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const std::string kBytes = "rebuilt model bytes";

// Writes kBytes as one piece.
bool WriteBytes(CUnnamedOutput& output, const std::string& folder) {
    std::string bytes = kBytes;
    // An iovec takes a pointer to non-const bytes, hence the local copy of the constant; it has to
    // live until Write returns.
    iovec whole{bytes.data(), bytes.size()};
    return output.Write(AT_FDCWD, folder, &whole, 1);
}

TEST(UnnamedOutput, IsInvisibleUntilNamedAndThenHoldsEveryByte) {
    fixture::CTempFolder dir;
    CUnnamedOutput output;
    ASSERT_TRUE(WriteBytes(output, dir.Path()));
    EXPECT_TRUE(dir.Names().empty());
    FileIdentity identity;
    ASSERT_TRUE(output.Name(AT_FDCWD, dir.File("m.nif"), identity));
    EXPECT_EQ(dir.Read("m.nif"), kBytes);
    FileIdentity named;
    ASSERT_TRUE(IdentifyFile(dir.File("m.nif"), named));
    EXPECT_EQ(identity, named);
    EXPECT_FALSE(output.Written());
}

TEST(UnnamedOutput, ANewFileGetsTheModeUnderTheUmask) {
    fixture::CTempFolder dir;
    const mode_t old = ::umask(027);
    CUnnamedOutput output;
    // The result is kept and asserted only after the old umask is back: a failing ASSERT returns
    // at once and would leave 027 set for the whole process.
    const bool written = WriteBytes(output, dir.Path());
    ::umask(old);
    ASSERT_TRUE(written);
    FileIdentity identity;
    ASSERT_TRUE(output.Name(AT_FDCWD, dir.File("m.nif"), identity));
    struct stat info {};
    ASSERT_EQ(::stat(dir.File("m.nif").c_str(), &info), 0);
    // 0666 less the bits of 027 leaves 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(UnnamedOutput, NeverTakesAnExistingNameAndLeavesNothingWhenNotNamed) {
    fixture::CTempFolder dir;
    dir.Write("m.nif", "the file that is there");
    {
        CUnnamedOutput output;
        ASSERT_TRUE(WriteBytes(output, dir.Path()));
        FileIdentity identity;
        EXPECT_FALSE(output.Name(AT_FDCWD, dir.File("m.nif"), identity));
        EXPECT_FALSE(output.Name(AT_FDCWD, dir.File("other.nif"), identity))
            << "dropped after a try";
    }
    {
        // Written but not named: the scope ends the output's life before the folder's names are
        // compared below.
        CUnnamedOutput output;
        ASSERT_TRUE(WriteBytes(output, dir.Path()));
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"m.nif"});
    EXPECT_EQ(dir.Read("m.nif"), "the file that is there");
    CUnnamedOutput output;
    EXPECT_FALSE(WriteBytes(output, dir.File("missing")));
    EXPECT_FALSE(output.Written());
}

TEST(UnnamedOutput, PiecesBeyondOneCallAndEmptyOnesGiveEveryByteInOrder) {
    // More pieces than one vectored write takes, with empty ones among them.
    std::string expected;
    std::vector<std::string> parts;
    for (int i = 0; i < 3000; ++i) {
        // Every seventh piece is empty, from the first on, which leaves 2571 with bytes, still
        // more than two calls of Linux's 1024 pieces.
        parts.push_back(i % 7 == 0 ? std::string() : std::to_string(i) + ",");
        expected += parts.back();
    }
    // Taken only once parts has stopped growing, since a reallocation moves the strings and short
    // ones keep their bytes inside the string object.
    std::vector<iovec> pieces;
    for (std::string& part : parts) {
        pieces.push_back({part.data(), part.size()});
    }
    fixture::CTempFolder dir;
    CUnnamedOutput output;
    ASSERT_TRUE(output.Write(AT_FDCWD, dir.Path(), pieces.data(), pieces.size()));
    FileIdentity identity;
    ASSERT_TRUE(output.Name(AT_FDCWD, dir.File("m.nif"), identity));
    EXPECT_EQ(dir.Read("m.nif"), expected);
}

} // namespace
