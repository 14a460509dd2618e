#pragma once

#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The built varnhold-cli run as a process of its own, with pipes for its output, so that tests
// can send it real signals, limit its resources and see how it ends.
namespace clitest {

struct SpawnOptions {
    std::string stdoutPath;          // standard output goes to this file; empty: a pipe
    std::vector<int> ignoredSignals; // ignored from the start, as a shell's background job has
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t addressSpaceLimit = RLIM_INFINITY;
    bool asNobody = false; // run as the user nobody (the test must run as root)
};

// How a wait status reads, for failure messages.
inline std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) {
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

inline bool ExitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

class CCliProcess {
public:
    // args: what follows the program's name.
    explicit CCliProcess(std::vector<std::string> args, const SpawnOptions& options = {}) {
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        args.insert(args.begin(), VARNHOLD_CLI);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls from here to exec.
            int outFd = out[1];
            if (!options.stdoutPath.empty()) {
                outFd = ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            }
            ::dup2(outFd, 1);
            ::dup2(err[1], 2);
            // The test process may have handlers or ignored signals of its own; the program
            // starts as from a shell.
            for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGPIPE}) {
                ::signal(signal, SIG_DFL);
            }
            for (const int signal : options.ignoredSignals) {
                ::signal(signal, SIG_IGN);
            }
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            const rlimit size{options.fileSizeLimit, options.fileSizeLimit};
            const rlimit space{options.addressSpaceLimit, options.addressSpaceLimit};
            if ((options.fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &size) != 0) ||
                (options.addressSpaceLimit != RLIM_INFINITY &&
                 ::setrlimit(RLIMIT_AS, &space) != 0)) {
                ::_exit(126);
            }
            if (options.asNobody && !unprivileged::BecomeNobody()) {
                ::_exit(125);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~CCliProcess() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        for (const int fd : {m_out, m_err}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    CCliProcess(const CCliProcess&) = delete;
    CCliProcess& operator=(const CCliProcess&) = delete;

    // Reads the output until text has appeared on standard output or standard error, or
    // seen() holds (tested every millisecond). False when both outputs end first, or after
    // the deadline.
    bool WaitFor(const std::string& text, const std::function<bool()>& seen = {},
                 std::chrono::seconds deadline = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (m_strOut.find(text) == std::string::npos &&
               m_strErr.find(text) == std::string::npos && !(seen && seen())) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(seen ? 1 : static_cast<int>(left.count()))) {
                if (seen && left.count() > 0 && (m_out >= 0 || m_err >= 0)) {
                    continue;
                }
                return false;
            }
        }
        return true;
    }

    void Signal(int signal) const { ::kill(m_pid, signal); }

    // Reads both outputs to their end and returns the wait status.
    int Finish() {
        while (ReadSome(-1)) {
        }
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        return status;
    }

    const std::string& Out() const { return m_strOut; }
    const std::string& Err() const { return m_strErr; }

private:
    // One poll over the open pipes; false once both have ended or nothing came in time.
    bool ReadSome(int timeoutMs) {
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        if (m_out < 0 && m_err < 0) {
            return false;
        }
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready <= 0) {
            return ready < 0 && errno == EINTR;
        }
        Drain(fds[0], m_out, m_strOut);
        Drain(fds[1], m_err, m_strErr);
        return true;
    }
    static void Drain(const pollfd& polled, int& fd, std::string& text) {
        if (fd < 0 || polled.revents == 0) {
            return;
        }
        char buffer[65536];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(fd);
            fd = -1;
        }
    }

    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_out = -1;
    int m_err = -1;
    std::string m_strOut;
    std::string m_strErr;
};

} // namespace clitest
