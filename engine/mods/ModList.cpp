/*
 * Turns the text of a mod list into entries in one pass. ParseModList cuts off a line, reads its
 * sign, checks the name with IsFolderName and drops a name it has met before; the first bad line
 * ends the pass.
 */
#include "ModList.h"

#include <unordered_set>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kSeparatorSuffix = "_separator";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool IsFolderName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

} // namespace

bool ParseModList(std::string_view text, const std::string& path,
                  std::vector<ModListEntry>& entries, Failure& failure) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    // Holds views into the caller's text rather than copies; cutting lines off moves only the
    // local view, so they stay valid.
    std::unordered_set<std::string_view> listed;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        ModState state = ModState::Enabled;
        if (line.front() == '+' || line.front() == '-' || line.front() == '*') {
            state = line.front() == '+'   ? ModState::Enabled
                    : line.front() == '-' ? ModState::Disabled
                                          : ModState::Unmanaged;
            // Blanks after the sign go too: "+ Armor" names Armor, and a sign alone leaves an
            // empty name, which is refused below.
            line = Trim(line.substr(1));
        }
        // An unmanaged mod's name names no folder.
        if (line.empty() || (state != ModState::Unmanaged && !IsFolderName(line))) {
            failure = Failure::Because(
                path, "line " + std::to_string(number) +
                          (line.empty() ? ": a mod without a name"
                                        : ": \"" + std::string(line) +
                                              "\" is no folder name of the mods folder"));
            // Entries from the lines above the bad one stay in the vector.
            return false;
        }
        // The sign plays no part: after "-Armor" a later "+Armor" is dropped and the mod stays
        // disabled. Names that differ in case count as different.
        if (!listed.insert(line).second) {
            continue;
        }
        entries.push_back({std::string(line), state, line.ends_with(kSeparatorSuffix), number});
    }
    return true;
}
