/*
 * Checks how a Failure is built and put into words: the file, a colon and the reason, which is the
 * system's text for an errno value or the words given.
 */
#include "Failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

TEST(FailureTest, SaysWhichFileWhatWasWrongAndWhatTheSystemSaid) {
    struct Case {
        Failure failure;
        std::string text;
        int error;
        Failure::Step step;
    };
    // Only the System rows carry an errno value; the others leave error at 0. An empty file name
    // drops the colon too.
    const std::vector<Case> cases = {
        {Failure::System("a/b.nif", ENOENT, Failure::Step::Open),
         "a/b.nif: No such file or directory", ENOENT, Failure::Step::Open},
        {Failure::System("out", EFBIG), "out: File too large", EFBIG, Failure::Step::Other},
        {Failure::Because("Meshes.bsa", "not a BSA archive"), "Meshes.bsa: not a BSA archive", 0,
         Failure::Step::Other},
        {Failure::Because("", "the reason alone"), "the reason alone", 0, Failure::Step::Other},
        {Failure::OutOfMemory("big.nif"), "big.nif: not enough memory", 0, Failure::Step::Memory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.failure.Text(), c.text);
        EXPECT_EQ(c.failure.error, c.error);
        EXPECT_EQ(c.failure.step, c.step);
        EXPECT_FALSE(c.failure.Empty());
    }
    // Only a Failure that was never filled counts as empty.
    EXPECT_TRUE(Failure{}.Empty());
    EXPECT_EQ(Failure{}.Text(), "");
}

} // namespace
