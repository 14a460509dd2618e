/*
 * Exercises the progress line, first directly and then through the whole command line, by reading
 * back the bytes a terminal would receive. A pseudo-terminal plays the window, and a pipe plays an
 * output that is not a terminal. Reading the screen consumes it, so a later read returns only what
 * was written in between. Several tests keep the progress in an inner scope, because its
 * destruction clears the line and the screen must be read after that.
 */
#include "TerminalProgress.h"

#include "CommandIo.h"
#include "CommandLine.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A pseudo-terminal: the progress writes to the terminal side, the test reads what a terminal
// window would receive from the other side.
class CPseudoTerminal {
public:
    explicit CPseudoTerminal(unsigned short columns = 80) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        m_terminal = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
        if (m_terminal < 0) {
            throw std::runtime_error("cannot open the terminal side");
        }
        // Raw mode turns off output processing. Without it the terminal would send each line feed
        // on as a carriage return and a line feed, and the exact comparisons below would fail.
        termios mode{};
        ::tcgetattr(m_terminal, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(m_terminal, TCSANOW, &mode);
        // The width given here is what the test of long names relies on, since a new
        // pseudo-terminal has no useful size of its own.
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ::ioctl(m_terminal, TIOCSWINSZ, &size);
        ::fcntl(m_master, F_SETFL, O_NONBLOCK);
    }
    ~CPseudoTerminal() {
        ::close(m_terminal);
        ::close(m_master);
    }
    // The object owns both descriptors, and a copy would close them a second time.
    CPseudoTerminal(const CPseudoTerminal&) = delete;
    CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

    int Terminal() const { return m_terminal; }

    // Everything written to the terminal so far.
    std::string Screen() {
        std::string text;
        char chunk[4096];
        // The master side does not block, so a read with nothing left fails at once and ends the
        // loop. Only an interrupted read is tried again. The bytes are gone from the terminal
        // afterwards.
        for (;;) {
            const ssize_t got = ::read(m_master, chunk, sizeof chunk);
            if (got > 0) {
                text.append(chunk, static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return text;
        }
    }

private:
    int m_master = -1;
    int m_terminal = -1;
};

// Counts the reports passed on to it and answers true until the count reaches m_stopAt: with 3,
// the first two reports get true and the third gets false.
class CCountingSink : public IProgressSink {
public:
    bool OnProgress(int32_t, int32_t, float) override {
        ++m_reports;
        return m_reports < m_stopAt;
    }
    int m_reports = 0;
    int m_stopAt = 1000;
};

// The first value is the delay before anything is drawn, the second the least time between two
// draws. With both at zero no draw is held back by the clock, so the tests need no waiting.
constexpr CTerminalProgress::Options kEveryReport{0s, 0s};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search resumes one character after each match, so overlapping matches count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(TerminalProgress, DrawsDoneOfTotalTheFileAndTheRateInPlaceAndClearsAtTheEnd) {
    CPseudoTerminal terminal;
    {
        // Without an inner sink there is nobody to ask for a stop, and OnProgress is expected to
        // answer true.
        CTerminalProgress progress(nullptr, terminal.Terminal(), kEveryReport);
        ASSERT_TRUE(progress.Enabled());
        progress.BeginFile(0, 3, "meshes/a.nif");
        // Ending the file is what raises the done count, so the next line drawn starts with 1/3 in
        // place of 0/3.
        progress.EndFile();
        progress.BeginFile(1, 3, "meshes/clutter/b.nif");
        EXPECT_TRUE(progress.OnProgress(1, 3, 0.5f));
    }
    const std::string screen = terminal.Screen();
    EXPECT_NE(screen.find("\r0/3 files, "), std::string::npos) << screen;
    EXPECT_NE(screen.find("meshes/a.nif\033[K"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\r1/3 files, "), std::string::npos) << screen;
    EXPECT_NE(screen.find("files/s  meshes/clutter/b.nif\033[K"), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\n'), std::string::npos) << "one line, updated in place";
    ASSERT_GE(screen.size(), 4u);
    // A carriage return and an erase to the end of the line leave the cursor on an empty line for
    // whatever is printed next.
    EXPECT_EQ(screen.substr(screen.size() - 4), "\r\033[K") << "cleared at the end";
}

TEST(TerminalProgress, NeverWritesToAPipeAndStillPassesEveryReportOn) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    CCountingSink inner;
    inner.m_stopAt = 3;
    {
        CTerminalProgress progress(&inner, pipeEnds[1], kEveryReport);
        EXPECT_FALSE(progress.Enabled());
        progress.BeginFile(0, 2, "a.nif");
        EXPECT_TRUE(progress.OnProgress(0, 2, 0.1f));
        EXPECT_TRUE(progress.OnProgress(0, 2, 0.2f));
        EXPECT_FALSE(progress.OnProgress(0, 2, 0.3f)) << "the inner sink's answer counts";
        progress.EndFile();
    }
    char byte = 0;
    // The write end is still open here, so an empty pipe makes the read fail with -1. Were it
    // closed first, the read would return 0 for end of file, so the descriptors are closed only
    // after this check.
    EXPECT_EQ(::read(pipeEnds[0], &byte, 1), -1) << "nothing was written";
    EXPECT_EQ(inner.m_reports, 3);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST(TerminalProgress, DrawsAtMostOncePerIntervalAndNotBeforeTheFirstDelay) {
    {
        CPseudoTerminal terminal;
        {
            // With an hour between draws only the first of the 50 files can be drawn. The clearing
            // at the end does not contain the counted text.
            CTerminalProgress progress(nullptr, terminal.Terminal(), {0s, 1h});
            for (int32_t i = 0; i < 50; ++i) {
                progress.BeginFile(i, 50, "m.nif");
                progress.EndFile();
            }
        }
        const std::string screen = terminal.Screen();
        EXPECT_EQ(Count(screen, " files, "), 1u) << screen;
    }
    {
        CPseudoTerminal terminal;
        {
            // Nothing is drawn within the first hour, so there is also no line to clear when the
            // progress goes out of scope.
            CTerminalProgress progress(nullptr, terminal.Terminal(), {1h, 0s});
            progress.SetSingleFile("big.nif");
            progress.OnProgress(0, 1, 0.5f);
        }
        EXPECT_EQ(terminal.Screen(), "") << "a quick run shows nothing";
    }
}

TEST(TerminalProgress, WaitsWhileTheLogIsInTheMiddleOfALineAndHidesForIt) {
    CPseudoTerminal terminal;
    CTerminalProgress progress(nullptr, terminal.Terminal(), kEveryReport);
    progress.SetLogMidLine(true);
    progress.BeginFile(0, 2, "a.nif");
    // This read also empties the screen, so the checks that follow see only what came after the
    // log's line was complete.
    EXPECT_EQ(terminal.Screen(), "");
    progress.SetLogMidLine(false);
    progress.EndFile();
    EXPECT_NE(terminal.Screen().find("1/2 files"), std::string::npos);
    progress.Hide();
    EXPECT_EQ(terminal.Screen(), "\r\033[K");
    // Neither call may write, since the first Hide has already removed the line and nothing has
    // been drawn since.
    progress.Hide();
    progress.Finish();
    EXPECT_EQ(terminal.Screen(), "") << "a hidden line is not cleared twice";
}

TEST(TerminalProgress, SingleFileShowsThePositionAndLongNamesKeepTheirEndWithinTheWidth) {
    CPseudoTerminal terminal(40);
    {
        CTerminalProgress progress(nullptr, terminal.Terminal(), kEveryReport);
        progress.SetSingleFile("/very/long/folder/name/that/goes/on/meshes/chair.nif");
        progress.OnProgress(0, 1, 0.25f);
        // The name is escaped before it is shortened: the line feed becomes \x0A, and the cut from
        // the front falls inside it, which leaves the 0A after the dots in the check below.
        progress.BeginFile(0, 1, std::string("bad\nname\033.nif"));
    }
    const std::string screen = terminal.Screen();
    EXPECT_EQ(screen.find("\r 25%  ..."), 0u) << screen;
    EXPECT_NE(screen.find("/meshes/chair.nif\033[K"), std::string::npos) << screen;
    // Control bytes show as \xHH: no line feed, and no escape sequence but the line's own.
    EXPECT_NE(screen.find("...0Aname\\x1B.nif\033[K"), std::string::npos) << screen;
    EXPECT_EQ(screen.find('\n'), std::string::npos) << screen;
    // Equal counts mean that each escape byte on the screen belongs to an erase sequence, so none
    // came from the file name.
    EXPECT_EQ(Count(screen, "\033"), Count(screen, "\033[K")) << screen;
    const size_t first = screen.find('\r');
    const size_t end = screen.find("\033[K");
    ASSERT_NE(end, std::string::npos);
    // The visible text lies between the carriage return and the escape byte. The last column stays
    // free because a terminal may wrap once it is filled.
    EXPECT_EQ(end - first - 1, 39u) << "the line stays within the 40 columns, less one";
}

// Runs the command line in-process with standard error on the given descriptor and standard
// output in a temporary file, whose text it returns.
std::string RunWithStandardError(int errorFd, std::vector<std::string> args, int& status) {
    // The stream gets a duplicate, so closing it flushes the text but leaves the caller's own
    // descriptor open for reading the screen or the pipe.
    std::FILE* err = ::fdopen(::dup(errorFd), "w");
    std::FILE* out = std::tmpfile();
    // The program name has to go in before the pointers are taken, because inserting moves the
    // strings that argv points into.
    args.insert(args.begin(), "varnhold-cli");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    status = RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    std::fclose(err);
    std::fflush(out);
    std::rewind(out);
    std::string text;
    // The character is kept as an int until it is compared, so that a byte 0xFF in the output is
    // not taken for the end.
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
        text.push_back(static_cast<char>(c));
    }
    std::fclose(out);
    return text;
}

TEST(TerminalProgress, BatchShowsItsLineOnATerminalOnlyAndTheLogStaysTheSame) {
    fixture::CTempFolder dir;
    ::mkdir(dir.File("src").c_str(), 0777);
    for (const char* name : {"a.nif", "b.nif", "c.nif"}) {
        dir.Write(std::string("src/") + name, "NIF" + fixture::Ref("textures\\x.tga") + "\xEE");
    }
    const std::vector<std::string> args = {"batch", dir.File("src"), dir.File("dst"), "-j2",
                                           "--end", ".tga",          ".dds"};
    CPseudoTerminal terminal;
    int status = -1;
    const std::string onTerminal = RunWithStandardError(terminal.Terminal(), args, status);
    EXPECT_EQ(status, kExitOk);
    const std::string screen = terminal.Screen();
    // The done count is left out of the search, as two jobs and the timing decide which counts get
    // drawn.
    EXPECT_NE(screen.find("/3 files, "), std::string::npos) << screen;
    ASSERT_GE(screen.size(), 4u);
    EXPECT_EQ(screen.substr(screen.size() - 4), "\r\033[K") << "cleared at the end";

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    // The same arguments run again over the destination the first run filled, so the two logs can
    // be compared whole.
    const std::string inPipe = RunWithStandardError(pipeEnds[1], args, status);
    EXPECT_EQ(status, kExitOk);
    char byte = 0;
    EXPECT_EQ(::read(pipeEnds[0], &byte, 1), -1) << "nothing on standard error in a pipe";
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    // The second run finds dst made already; otherwise the logs are the same.
    EXPECT_EQ(onTerminal, "Created directory \"" + dir.File("dst") + "\".\n" + inPipe);
}

TEST(TerminalProgress, AQuickListingLeavesTheTerminalToItsLog) {
    fixture::CTempFolder dir;
    dir.Write("m.nif", "NIF" + fixture::Ref("textures\\x.dds") + "\xEE");
    CPseudoTerminal terminal;
    int status = -1;
    const std::string table =
        RunWithStandardError(terminal.Terminal(), {"list", dir.File("m.nif")}, status);
    EXPECT_EQ(status, kExitOk);
    // The path is listed at offset 3, right after the three bytes of "NIF", where its length
    // begins.
    EXPECT_EQ(table, "0\t3\ttextures\\x.dds\n");
    // The messages go to standard error and the table to standard output. An exact match also
    // shows that no progress line was drawn or cleared among them.
    EXPECT_EQ(terminal.Screen(),
              "Reading file.\nSearching for textures.\nOperation completed successfully.\n");
}

} // namespace
