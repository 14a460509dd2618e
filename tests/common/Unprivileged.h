#pragma once

// Root reads and writes past any permission bits, so what permissions refuse is tested as an
// ordinary user: in a child process that drops to nobody, or in the landing check's second
// run of the suite as nobody. A test that can only skip as root says so with
// VARNHOLD_SKIP_AS_ROOT; where the landing check sets VARNHOLD_UNPRIVILEGED_RAN to a folder,
// the unprivileged run leaves there the name of each such test it ran, and the run as root
// fails such a test instead of skipping it when its name is missing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <string>
#include <unistd.h>

namespace unprivileged {

constexpr uid_t kNobody = 65534;

// Drops a root process to the user and group nobody, without supplementary groups; true when
// that worked or the process was not root.
inline bool BecomeNobody() {
    return ::geteuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
}

// The folder of the unprivileged run's names, or an empty path.
inline std::filesystem::path RanFolder() {
    const char* folder = std::getenv("VARNHOLD_UNPRIVILEGED_RAN");
    return folder != nullptr && *folder != '\0' ? folder : std::filesystem::path();
}

// The current test's name as a file name.
inline std::string CurrentTestName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

} // namespace unprivileged

// Runs body in a child process, as the user nobody where the tests run as root. The folders
// on the way must let that user through. body's failures fail the test.
inline void ExpectAsUnprivileged(const std::function<void()>& body) {
    EXPECT_EXIT(
        {
            if (!unprivileged::BecomeNobody()) {
                std::exit(2);
            }
            body();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// Ends a test that root cannot run with a skip, or, when the unprivileged run should have run
// it and did not, with a failure. Run by an ordinary user it records the test and goes on.
#define VARNHOLD_SKIP_AS_ROOT(why)                                                                 \
    do {                                                                                           \
        const std::filesystem::path ran_ = unprivileged::RanFolder();                              \
        const std::string name_ = unprivileged::CurrentTestName();                                 \
        if (::geteuid() != 0) {                                                                    \
            if (!ran_.empty()) {                                                                   \
                std::ofstream(ran_ / name_) << "ran as user " << ::geteuid() << "\n";              \
            }                                                                                      \
            break;                                                                                 \
        }                                                                                          \
        if (!ran_.empty() && !std::filesystem::exists(ran_ / name_)) {                             \
            FAIL() << "skips as root (" << (why) << "), and the unprivileged run in "              \
                   << ran_.string() << " did not run it";                                          \
        }                                                                                          \
        GTEST_SKIP() << (why);                                                                     \
    } while (false)
