#pragma once

#include <functional>
#include <string>

namespace reg {

struct RegistryFiles {
    std::string userReg;   // HKEY_CURRENT_USER, read and rewritten; empty: nothing is kept
    std::string systemReg; // HKEY_LOCAL_MACHINE, read only; its folder is the Wine prefix
};

// The value of an environment variable, empty when it is unset.
using EnvLookup = std::function<std::string(const char* name)>;

// The environment of this process.
std::string ProcessEnvironment(const char* name);

// The Wine prefix that holds the product's game: $WINEPREFIX, else the game's Proton prefix
// (named by its Steam app id) in the default Steam library (the first of ~/.steam/steam and
// ~/.local/share/Steam that has it), else ~/.wine. Empty when neither WINEPREFIX nor HOME is set.
std::string DefaultWinePrefix(const EnvLookup& env);

// $XDG_CONFIG_HOME/varnhold/user.reg (~/.config when that is unset, empty or relative) and
// the system.reg of DefaultWinePrefix.
RegistryFiles DefaultRegistryFiles(const EnvLookup& env);

} // namespace reg
