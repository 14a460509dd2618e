/*
 * Turns Windows paths into paths of this system by their text and by looks at the file system,
 * opening no file. MapStoredPath sorts a stored path by its first characters, asks DriveRoot for
 * the folder behind a drive letter and leaves the other components to ResolveIgnoringCase.
 * EnclosingWinePrefix climbs from a folder to the prefix whose links DriveRoot reads. The root
 * folder is passed between these steps as an empty string.
 */
#include "DriveMap.h"

#include "AsciiCase.h"
#include "EntryLookup.h"
#include "Paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool IsDriveLetter(char c) {
    const char lower = AsciiLower(c);
    return lower >= 'a' && lower <= 'z';
}

// A path of nothing but slashes comes out empty, the form in which ResolveIgnoringCase takes the
// root.
std::string WithoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The folder drive (a lower-case letter) stands for in prefix, "" for the root; false when the
// prefix has no such drive.
bool DriveRoot(char drive, const std::string& prefix, std::string& root) {
    std::error_code error;
    if (!prefix.empty()) {
        const fs::path devices = fs::path(prefix) / "dosdevices";
        const fs::path link = devices / (std::string(1, drive) + ':');
        // exists follows the link, so one whose target is gone counts as absent, and the defaults
        // for C: and Z: below still apply.
        if (fs::exists(link, error)) {
            const fs::path target = fs::read_symlink(link, error);
            // A drive that is a folder of its own rather than a link stands for itself.
            const fs::path folder =
                error ? link : (target.is_absolute() ? target : devices / target);
            // A relative target is read from dosdevices: with the prefix /p, ../drive_c becomes
            // /p/dosdevices/../drive_c and then /p/drive_c. A target of / ends up empty.
            root = WithoutTrailingSlashes(folder.lexically_normal().string());
            return true;
        }
        if (drive == 'c' && fs::is_directory(fs::path(prefix) / "drive_c", error)) {
            root = WithoutTrailingSlashes(prefix) + "/drive_c";
            return true;
        }
    }
    if (drive == 'z') {
        root.clear();
        return true;
    }
    return false;
}

} // namespace

bool MapStoredPath(std::string_view stored, const std::string& relativeTo,
                   const std::string& prefix, std::string& path, std::string& why) {
    if (stored.empty()) {
        why = "is empty";
        return false;
    }
    // Comes before the test for a single leading separator, which would take \\server\share for a
    // path from the root.
    if (stored.size() >= 2 && IsSeparator(stored[0]) && IsSeparator(stored[1])) {
        why = "is a network path, which names no folder of this system";
        return false;
    }
    if (stored.size() >= 2 && IsDriveLetter(stored[0]) && stored[1] == ':') {
        const char drive = AsciiLower(stored[0]);
        std::string root;
        if (!DriveRoot(drive, prefix, root)) {
            const std::string letter = std::string(1, static_cast<char>(drive - 'a' + 'A')) + ':';
            why = prefix.empty()
                      ? "names drive " + letter + ", and no Wine prefix is known to find its folder"
                      : "names drive " + letter + ", which the Wine prefix " + prefix +
                            " does not have";
            return false;
        }
        path = ResolveIgnoringCase(root, stored.substr(2));
        if (path.empty()) {
            path.assign(1, '/');
        }
        return true;
    }
    path = ResolveIgnoringCase(IsSeparator(stored[0]) ? std::string() : relativeTo, stored);
    return true;
}

std::string EnclosingWinePrefix(const std::string& folder) {
    std::error_code error;
    fs::path at = fs::absolute(folder, error).lexically_normal();
    if (error) {
        return {};
    }
    for (;; at = at.parent_path()) {
        if (fs::is_directory(at / "dosdevices", error)) {
            return WithoutTrailingSlashes(at.string());
        }
        // The root is its own parent, which ends the climb.
        if (at == at.parent_path()) {
            return {};
        }
    }
}
