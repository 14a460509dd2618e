/*
 * Exercises the log from formatting to delivery. A CLogRecorder becomes the sink of the thread
 * that creates it and keeps each call, the joined text and the texture text apart, so the tests
 * can tell how a text arrived as well as what it said. Later tests cover text held in a string for
 * replay, and the rule that a sink belongs to one thread.
 */
#include "Log.h"
#include "LogCapture.h"

#include "NifFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using fixture::CLogRecorder;

namespace {

TEST(LogTest, FormatsTextOfAnyLengthInFull) {
    CLogRecorder log;
    // Lengths on both sides of 4096 and 8192 would show a text cut, or losing its last character,
    // at such a size.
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
    // The line has 8028 characters and must still reach the sink in one piece.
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
    // The empty texture text adds no piece, so plain, texture and plain make three calls.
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
    // Without a sink, text and clears are dropped, not saved up: once the recorder is back it
    // holds only the new line.
    LogPrintf("%s\n", std::string(9000, 'x').c_str());
    ClearLog();
    EXPECT_TRUE(log.Calls().empty());
    EXPECT_EQ(log.Clears(), 0);
    EXPECT_EQ(SetLogSink(&log), &log);
    LogPrintf("back\n");
    EXPECT_EQ(log.Text(), "back\n");
}

} // namespace

namespace {

// Threads log side by side, each to the sink it was given; one that was given none logs nothing.
TEST(LogTest, EachThreadLogsToItsOwnSink) {
    const CLogRecorder mine;
    // Sized before the threads start, so no element moves while they run. Each thread writes its
    // own element, and they are read only after the joins.
    std::vector<std::string> texts(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < texts.size(); ++i) {
        threads.emplace_back([&texts, i] {
            const CLogRecorder log;
            for (int line = 0; line < 200; ++line) {
                LogPrintf("%zu\n", i);
            }
            texts[i] = log.Text();
        });
    }
    // This thread has no recorder, and its line must not fall through to the main thread's.
    threads.emplace_back([] { LogPrintf("no sink\n"); });
    LogPrintf("main\n");
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string expected;
        for (int line = 0; line < 200; ++line) {
            expected += std::to_string(i) + "\n";
        }
        EXPECT_EQ(texts[i], expected);
    }
    EXPECT_EQ(mine.Text(), "main\n");
}

TEST(LogTest, ACaptureKeepsTheThreadsLinesAndGivesItsSinkBack) {
    const CLogRecorder log;
    // Declared outside the block because the capture writes into it and the text is replayed after
    // the capture has ended.
    std::string kept;
    {
        const CLogCapture capture(kept);
        LogPrintf("a.nif");
        LogTexturePrintf("  %s => %s\n", "x.dds", "y.dds");
    }
    LogPrintf("after\n");
    EXPECT_EQ(log.Text(), "after\n");
    // The replay comes after "after\n" in the recorder, which shows that nothing reached it during
    // the capture. The texture piece is still told apart from the plain one.
    AppendHeldText(*CurrentLogSink(), kept);
    EXPECT_EQ(log.Text(), "after\na.nif  x.dds => y.dds\n");
    EXPECT_EQ(log.TextureText(), "  x.dds => y.dds\n");
}

} // namespace
