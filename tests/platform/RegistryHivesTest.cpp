/*
 * Checks which user.reg and system.reg are chosen for a given environment. The variables come from
 * a lookup function instead of the process, and the folders a case needs are really made on disk,
 * because the choice of the prefix depends on which of them exist. WINEPREFIX goes first, then the
 * two Steam folders, then ~/.wine; the user file follows XDG_CONFIG_HOME or HOME.
 */
#include "RegistryHives.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace reg;

namespace {

// "~" in a text stands for the case's home folder.
std::string AtHome(std::string text, const std::string& home) {
    // Just a leading "~" is replaced, so "/cfg" and an empty text pass through unchanged.
    if (text.starts_with('~')) {
        text.replace(0, 1, home);
    }
    return text;
}

TEST(RegistryHivesTest, DefaultFilesFollowTheEnvironment) {
    const std::string steam = "~/.steam/steam/steamapps/compatdata/22330/pfx";
    const std::string share = "~/.local/share/Steam/steamapps/compatdata/22330/pfx";
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::vector<std::string> folders; // made in the home folder first
        std::string userReg;
        std::string systemReg;
    };
    // An empty variable counts as unset, and so does a relative XDG_CONFIG_HOME. Trailing slashes
    // go, "/games/pfx//" giving "/games/pfx/system.reg", yet a prefix of "/" must stay the root.
    // Without HOME the user file has no place and its path is empty.
    const std::vector<Case> cases = {
        {"both variables",
         {{"HOME", "~"}, {"XDG_CONFIG_HOME", "/cfg"}, {"WINEPREFIX", "/games/pfx"}},
         {steam},
         "/cfg/varnhold/user.reg",
         "/games/pfx/system.reg"},
        {"trailing slashes",
         {{"HOME", "~"}, {"XDG_CONFIG_HOME", "/cfg/"}, {"WINEPREFIX", "/games/pfx//"}},
         {},
         "/cfg/varnhold/user.reg",
         "/games/pfx/system.reg"},
        {"root as prefix", {{"WINEPREFIX", "/"}}, {}, "", "/system.reg"},
        {"empty variables",
         {{"HOME", "~"}, {"XDG_CONFIG_HOME", ""}, {"WINEPREFIX", ""}},
         {},
         "~/.config/varnhold/user.reg",
         "~/.wine/system.reg"},
        {"relative config folder",
         {{"HOME", "~"}, {"XDG_CONFIG_HOME", "cfg"}},
         {},
         "~/.config/varnhold/user.reg",
         "~/.wine/system.reg"},
        {"Proton prefix under ~/.steam",
         {{"HOME", "~"}},
         {steam},
         "~/.config/varnhold/user.reg",
         steam + "/system.reg"},
        {"Proton prefix under ~/.local/share",
         {{"HOME", "~"}},
         {share},
         "~/.config/varnhold/user.reg",
         share + "/system.reg"},
        {"~/.steam comes first",
         {{"HOME", "~"}},
         {share, steam},
         "~/.config/varnhold/user.reg",
         steam + "/system.reg"},
        {"Steam without the game",
         {{"HOME", "~"}},
         {"~/.steam/steam/steamapps/compatdata/22320/pfx", "~/.local/share/Steam/steamapps"},
         "~/.config/varnhold/user.reg",
         "~/.wine/system.reg"},
        {"nothing set", {}, {}, "", ""},
    };
    CTempFolder folder;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A home of its own, "1", "2" and so on, keeps the Steam folders of one case out of the
        // next.
        const std::string home = (folder.Path() / std::to_string(++number)).string();
        for (const std::string& made : c.folders) {
            fs::create_directories(AtHome(made, home));
        }
        // An unset variable comes back as an empty string, so the code under test cannot tell the
        // two apart.
        const EnvLookup env = [&](const char* name) {
            const auto found = c.env.find(name);
            return found == c.env.end() ? std::string() : AtHome(found->second, home);
        };
        const RegistryFiles files = DefaultRegistryFiles(env);
        EXPECT_EQ(files.userReg, AtHome(c.userReg, home));
        EXPECT_EQ(files.systemReg, AtHome(c.systemReg, home));
    }
}

} // namespace
