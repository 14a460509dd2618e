/*
 * Finds what a shortcut points to, be it a symbolic link or a desktop entry of type Link with a
 * file URL. ResolveShortcut tries the link first and reads the file as a desktop entry when that
 * yields nothing. An empty string is the answer for failure throughout, and also for a path that
 * is no shortcut. One step is followed, and whether the target exists is not checked.
 */
#include "Shortcut.h"

#include "AsciiCase.h"
#include "FileDescriptor.h"
#include "HexDigit.h"

#include <climits>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Desktop entries are small; anything larger is not one.
constexpr off_t kMaxDesktopEntrySize = 64 * 1024;

// The set includes the carriage return, so lines ending in CR LF compare like those ending in LF.
std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool EndsWith(std::string_view text, std::string_view end) {
    // The size test must come first, or the subtraction would wrap around for a text shorter than
    // end.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string ReadSymbolicLink(const std::string& path) {
    struct stat status {};
    // lstat looks at the link itself, where stat would follow it and never report one.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        return {};
    }
    // Some file systems report no size for a link; no target is longer than PATH_MAX.
    std::string target(status.st_size > 0 ? static_cast<size_t>(status.st_size) + 1 : PATH_MAX,
                       '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // readlink cuts a long target silently, so a full buffer may mean a cut one. The spare byte
    // tells them apart: a 10-byte target gets 11 bytes, and a length of 10 is complete while 11 is
    // refused.
    if (length < 0 || static_cast<size_t>(length) >= target.size()) {
        // Unreadable, or replaced by a longer link since lstat.
        return {};
    }
    target.resize(static_cast<size_t>(length));
    if (target.empty() || target.front() == '/') {
        return target;
    }
    const size_t slash = path.rfind('/');
    // A relative target counts from the link's own folder: "b/c" in the link "/home/u/a" becomes
    // "/home/u/b/c".
    return slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
}

// The whole of a small regular file; opened without blocking, so a pipe named like a desktop
// entry cannot stall the drop.
bool ReadSmallFile(const std::string& path, std::string& content) {
    CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // Checking the open descriptor rather than the path makes sure that the file checked is the
    // one read.
    if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > kMaxDesktopEntrySize) {
        return false;
    }
    content.resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(file.Get(), content.data() + done, content.size() - done);
        if (got <= 0) {
            // Shortened since fstat: what was read is all there is.
            break;
        }
        done += static_cast<size_t>(got);
    }
    content.resize(done);
    return true;
}

std::string ReadDesktopLink(const std::string& path) {
    std::string content;
    if (!EndsWith(path, ".desktop") || !ReadSmallFile(path, content)) {
        return {};
    }
    bool inMainGroup = false;
    // Both views point into content, which must stay unchanged until the URL is copied out at the
    // end.
    std::string_view type;
    std::string_view url;
    std::string_view rest = content;
    while (!rest.empty()) {
        const size_t newline = rest.find('\n');
        const std::string_view line = Trimmed(rest.substr(0, newline));
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Other groups may have keys of the same names, so leaving the main group stops the
            // collecting.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string_view value = Trimmed(line.substr(equals + 1));
        if (key == "Type") {
            type = value;
        } else if (key == "URL") {
            url = value;
        }
    }
    // Decided after the last line because Type and URL may come in either order; of a repeated key
    // the last one counts.
    return type == "Link" ? LocalPathOfFileUrl(std::string(url)) : std::string();
}

} // namespace

std::string LocalPathOfFileUrl(const std::string& url) {
    constexpr std::string_view kScheme = "file:";
    std::string_view rest = url;
    // The scheme is matched without regard to case, as URLs' schemes are.
    if (!EqualsIgnoringAsciiCase(rest.substr(0, kScheme.size()), kScheme)) {
        return {};
    }
    rest.remove_prefix(kScheme.size());
    // Query and fragment go before decoding, so that an escaped "%23" or "%3F" stays part of the
    // file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (slash == std::string_view::npos || !(host.empty() || host == "localhost")) {
            return {};
        }
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') {
        return {};
    }
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must lie within the text, so a "%4" at the end is refused.
        const int high = i + 2 < rest.size() ? HexDigitValue(rest[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(rest[i + 2]) : -1;
        // An escaped zero byte is refused because it would end the path early in calls that take a
        // C string.
        if (low < 0 || (high == 0 && low == 0)) {
            return {};
        }
        // Escapes are decoded to raw bytes: "%20" gives 2 * 16 + 0 = 32, a space, and a UTF-8
        // character is put together from several of them.
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

std::string ResolveShortcut(const std::string& path) {
    std::string target = ReadSymbolicLink(path);
    if (target.empty()) {
        target = ReadDesktopLink(path);
    }
    return target;
}

} // namespace platform
