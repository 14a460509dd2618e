#include "Log.h"

#include "NifFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixture::CLogRecorder;

namespace {

TEST(LogTest, FormatsTextOfAnyLengthInFull) {
    CLogRecorder log;
    for (const size_t length : {0u, 1u, 4094u, 4095u, 4096u, 4097u, 8191u, 8192u, 8193u, 70000u}) {
        SCOPED_TRACE(length);
        log.Clear();
        std::string text(length, 'p');
        if (length > 0) {
            text.back() = 'z';
        }
        LogPrintf("%s", text.c_str());
        EXPECT_EQ(log.Text(), text);
    }
}

TEST(LogTest, ReplacementLineWithTwoLongPathsIsWhole) {
    CLogRecorder log;
    const std::string oldPath = "textures\\" + std::string(3000, 'a') + ".dds";
    const std::string newPath = "tex\\" + std::string(5000, 'b') + ".dds";
    LogPrintf("  %s => %s\n", oldPath.c_str(), newPath.c_str());
    ASSERT_EQ(log.Calls().size(), 1u);
    EXPECT_EQ(log.Calls()[0], "  " + oldPath + " => " + newPath + "\n");
}

TEST(LogTest, LineBuiltFromSeveralCalls) {
    CLogRecorder log;
    LogPrintf("%s", "rocks.nif");
    LogPrintf(" copied.\n");
    LogPrintf("%d of %d\n", 2, 3);
    EXPECT_EQ(log.Calls(), (std::vector<std::string>{"rocks.nif", " copied.\n", "2 of 3\n"}));
    EXPECT_EQ(log.Text(), "rocks.nif copied.\n2 of 3\n");
}

TEST(LogTest, HeldTextKeepsTheKindOfEachPiece) {
    CLogRecorder log;
    std::string held = "a.nif";
    HoldTextureText(held, "\n  caf\xe9.dds => b.dds\n");
    held += " copied.\n";
    HoldTextureText(held, "");
    AppendHeldText(log, held);
    EXPECT_EQ(log.Text(), "a.nif\n  caf\xe9.dds => b.dds\n copied.\n");
    EXPECT_EQ(log.TextureText(), "\n  caf\xe9.dds => b.dds\n");
    EXPECT_EQ(log.Calls().size(), 3u);
}

TEST(LogTest, ClearLogClearsTheInstalledSink) {
    CLogRecorder log;
    LogPrintf("line\n");
    ClearLog();
    EXPECT_EQ(log.Clears(), 1);
    EXPECT_EQ(log.Text(), "");
}

TEST(LogTest, NothingHappensWithoutASink) {
    CLogRecorder log;
    EXPECT_EQ(SetLogSink(nullptr), nullptr);
    LogPrintf("%s\n", std::string(9000, 'x').c_str());
    ClearLog();
    EXPECT_TRUE(log.Calls().empty());
    EXPECT_EQ(log.Clears(), 0);
    EXPECT_EQ(SetLogSink(&log), &log);
    LogPrintf("back\n");
    EXPECT_EQ(log.Text(), "back\n");
}

} // namespace
