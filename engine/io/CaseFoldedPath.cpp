#include "CaseFoldedPath.h"

#include "AsciiCase.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace {

// The entry of folder that part names without regard to case, as the folder spells it; none
// when no entry of the kind matches or the folder cannot be listed.
std::optional<std::string> FindEntry(const std::string& folder, std::string_view part,
                                     bool folderWanted) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    std::optional<std::string> found;
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (!EqualsIgnoringAsciiCase(name, part)) {
            continue;
        }
        // A link to a folder serves as the folder, as the game's file system sees it.
        std::error_code kindError;
        if (folderWanted && !entries->is_directory(kindError)) {
            continue;
        }
        if (name == part) {
            return name;
        }
        if (!found || name < *found) {
            found = name;
        }
    }
    return found;
}

} // namespace

std::string CaseFoldedPath(const std::string& root, const std::string& path) {
    if (path.compare(0, root.size(), root) != 0) {
        return path;
    }
    std::string result = root;
    std::string folder = root;
    bool matching = true;
    size_t pos = root.size();
    while (pos < path.size()) {
        // The separators before the next part stay as written.
        const size_t start = std::min(path.find_first_not_of('/', pos), path.size());
        result.append(path, pos, start - pos);
        if (start == path.size()) {
            break;
        }
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part(path.data() + start, end - start);
        const bool last = path.find_first_not_of('/', end) == std::string::npos;
        std::optional<std::string> entry;
        if (matching) {
            entry = FindEntry(folder, part, !last);
            matching = entry.has_value();
        }
        const std::string name = entry ? *entry : std::string(part);
        result += name;
        folder += '/' + name;
        pos = end;
    }
    return result;
}
