/*
 * Checks what a file's progress reporter hands to its sink: the file counters, 0 of 1 until set, a
 * fraction, and a byte position turned into one.
 */
#include "FileProgress.h"

#include "NifFixture.h"

#include <gtest/gtest.h>

#include <vector>

using fixture::CScriptedProgress;
using fixture::ProgressReport;

namespace {

TEST(FileProgressTest, ReportsTheFileCountersToTheSink) {
    const CFileProgress alone(nullptr);
    EXPECT_TRUE(alone.Report(0.5f));

    CScriptedProgress progress(2);
    CFileProgress reports(&progress);
    EXPECT_TRUE(reports.Report(0.0f));
    reports.SetFileCounters(2, 4);
    EXPECT_FALSE(reports.Report(1.0f));
    EXPECT_EQ(progress.Reports(), (std::vector<ProgressReport>{{0, 1, 0.0f}, {2, 4, 1.0f}}));
}

TEST(FileProgressTest, PositionIsTheFractionOfTheBytesBeforeTheLast) {
    struct Case {
        uint64_t position;
        uint32_t length;
        float fraction;
    };
    // The divisor is length - 1: 2 of 5 gives 2 / 4 = 0.5, and 5 of 5 gives 5 / 4 = 1.25, not
    // clamped. Lengths 0 and 1 have no usable divisor and give 1.0.
    const std::vector<Case> cases = {
        {0, 5, 0.0f}, {2, 5, 0.5f}, {4, 5, 1.0f}, {5, 5, 1.25f}, {0, 1, 1.0f}, {7, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " of " + std::to_string(c.length));
        CScriptedProgress progress;
        EXPECT_TRUE(CFileProgress(&progress).ReportPosition(c.position, c.length));
        EXPECT_EQ(progress.Reports(), (std::vector<ProgressReport>{{0, 1, c.fraction}}));
    }
}

} // namespace
