#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <grp.h>
#include <unistd.h>

// Root reads and writes past any permission bits, so a check of what permissions refuse runs
// body in a child process, as the user nobody where the tests run as root. The folders on the
// way must let that user through. body's failures fail the test.
inline void ExpectAsUnprivileged(const std::function<void()>& body) {
    constexpr uid_t kNobody = 65534;
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                                     ::setuid(kNobody) != 0)) {
                std::exit(2);
            }
            body();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}
