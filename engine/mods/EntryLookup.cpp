/*
 * Finds names on a case-sensitive file system as if case did not matter. ResolveIgnoringCase takes
 * a path apart and hands its components in turn to FindEntry, which tries the exact spelling first
 * and reads the folder only when that fails.
 */
#include "EntryLookup.h"

#include "AsciiCase.h"
#include "Directory.h"
#include "Paths.h"

#include <sys/stat.h>

namespace {

// lstat looks at the entry itself, so a symbolic link with a missing target still counts.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

std::string FindEntry(const std::string& folder, std::string_view name) {
    if (name.empty()) {
        return {};
    }
    if (std::string exact = JoinPath(folder, std::string(name)); Exists(exact)) {
        return exact;
    }
    const CDirectory dir(folder.empty() ? "/" : folder);
    if (dir.Get() == nullptr) {
        return {};
    }
    std::string best;
    while (const dirent* entry = ::readdir(dir.Get())) {
        const std::string_view found(entry->d_name);
        // readdir promises no order, so the smallest name is kept: of MODS and Mods for "mods",
        // MODS wins, as 'O' is below 'o'.
        if (EqualsIgnoringAsciiCase(found, name) && (best.empty() || found < best)) {
            best = found;
        }
    }
    return best.empty() ? std::string() : JoinPath(folder, best);
}

std::string ResolveIgnoringCase(const std::string& base, std::string_view relative) {
    std::string path = base;
    bool found = true;
    while (!relative.empty()) {
        const size_t end = relative.find_first_of("/\\");
        const std::string_view component = relative.substr(0, end);
        // npos + 1 is 0, so without the test the last component would be taken again for ever.
        relative = end == std::string_view::npos ? std::string_view() : relative.substr(end + 1);
        if (component.empty() || component == ".") {
            continue;
        }
        std::string next = found ? FindEntry(path, component) : std::string();
        found = !next.empty();
        path = found ? std::move(next) : JoinPath(path, std::string(component));
    }
    return path;
}
