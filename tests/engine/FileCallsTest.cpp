#include "FileCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

// The engine's write and writev calls are linked to these (-Wl,--wrap), so a test can script
// what the system answers: each scripted answer is the most a call may write (0 writes nothing
// and returns 0; -1 fails with EINTR). Without a script the real call runs.
extern "C" ssize_t __real_write(int fd, const void* data, size_t size);
extern "C" ssize_t __real_writev(int fd, const iovec* pieces, int count);

namespace {

std::deque<ssize_t> g_answers;
int g_calls = 0;

// The size a scripted call goes on with, or -1 after setting errno.
ssize_t Scripted(size_t wanted) {
    ++g_calls;
    const ssize_t answer = g_answers.front();
    g_answers.pop_front();
    if (answer < 0) {
        errno = EINTR;
        return -1;
    }
    return static_cast<ssize_t>(std::min(wanted, static_cast<size_t>(answer)));
}

} // namespace

extern "C" ssize_t __wrap_write(int fd, const void* data, size_t size) {
    if (g_answers.empty()) {
        return __real_write(fd, data, size);
    }
    const ssize_t size_ = Scripted(size);
    return size_ <= 0 ? size_ : __real_write(fd, data, static_cast<size_t>(size_));
}

extern "C" ssize_t __wrap_writev(int fd, const iovec* pieces, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        total += pieces[i].iov_len;
    }
    if (g_answers.empty()) {
        return __real_writev(fd, pieces, count);
    }
    ssize_t left = Scripted(total);
    if (left <= 0) {
        return left;
    }
    // Only the scripted number of bytes goes out, from the front of the pieces.
    std::vector<iovec> part;
    for (int i = 0; i < count && left > 0; ++i) {
        const size_t take = std::min(pieces[i].iov_len, static_cast<size_t>(left));
        part.push_back({pieces[i].iov_base, take});
        left -= static_cast<ssize_t>(take);
    }
    return __real_writev(fd, part.data(), static_cast<int>(part.size()));
}

namespace {

// A pipe whose read end gives back what the calls wrote.
class CPipe {
public:
    CPipe() { EXPECT_EQ(::pipe(m_fds), 0); }
    ~CPipe() {
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    int In() const { return m_fds[1]; }
    std::string Drain() {
        ::close(m_fds[1]);
        m_fds[1] = -1;
        std::string text;
        char chunk[256];
        ssize_t got = 0;
        while ((got = ::read(m_fds[0], chunk, sizeof chunk)) > 0) {
            text.append(chunk, static_cast<size_t>(got));
        }
        return text;
    }

private:
    int m_fds[2] = {-1, -1};
};

struct Case {
    const char* what;
    std::deque<ssize_t> answers;
    bool written;
    std::string out; // what reached the file
    int calls;
};

// Each row runs both helpers over "abcdefgh", given to writev as the pieces "abc", "" and
// "defgh".
const std::vector<Case> kCases = {
    {"one call", {8}, true, "abcdefgh", 1},
    {"short writes go on where they stopped", {2, 3, 8}, true, "abcdefgh", 3},
    {"an interrupted call is made again", {-1, 8}, true, "abcdefgh", 2},
    {"a call that writes nothing ends the write as a failure", {0}, false, "", 1},
    {"after a short write too", {5, 0}, false, "abcde", 2},
};

class FileCallsTest : public testing::Test {
protected:
    void TearDown() override { g_answers.clear(); }
};

// Runs write on a pipe under each row's script and checks the result, errno, the calls made
// and what came out.
void ExpectEachCase(const std::function<bool(int fd)>& write) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CPipe pipe;
        g_answers = c.answers;
        g_calls = 0;
        errno = 0;
        const bool written = write(pipe.In());
        const int error = errno;
        g_answers.clear();
        EXPECT_EQ(written, c.written);
        if (!c.written) {
            EXPECT_EQ(error, EIO);
        }
        EXPECT_EQ(g_calls, c.calls);
        EXPECT_EQ(pipe.Drain(), c.out);
    }
}

TEST_F(FileCallsTest, WriteFully) {
    ExpectEachCase([](int fd) {
        const std::string text = "abcdefgh";
        return WriteFully(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    });
}

TEST_F(FileCallsTest, WriteVectorFully) {
    ExpectEachCase([](int fd) {
        char first[] = "abc";
        char second[] = "defgh";
        std::vector<iovec> pieces = {{first, 3}, {second, 0}, {second, 5}};
        return WriteVectorFully(fd, pieces.data(), pieces.size());
    });
}

} // namespace
