/*
 * Works out from environment variables where the two hive files lie. Lookups go through the env
 * function passed in, so a caller can supply another environment than the process's own. Nothing
 * is created here, and a location that cannot be determined stays an empty string.
 */
#include "RegistryHives.h"

#include "GameDescription.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace reg {

namespace {

// Joins without doubling the slash of a folder given with a trailing one.
std::string Join(std::string folder, std::string_view tail) {
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    // Stripping turns the root folder "/" into an empty string; with a tail that is right ("/" and
    // "/.wine" give "/.wine"), without one the slash must come back.
    if (folder.empty() && tail.empty()) {
        return "/";
    }
    return folder.append(tail);
}

} // namespace

std::string ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string DefaultWinePrefix(const EnvLookup& env) {
    std::string prefix = env("WINEPREFIX");
    if (!prefix.empty()) {
        return Join(prefix, "");
    }
    const std::string home = env("HOME");
    if (home.empty()) {
        return {};
    }
    for (const char* library : {"/.steam/steam", "/.local/share/Steam"}) {
        prefix = Join(home, library) + "/steamapps/compatdata/" +
                 std::string(GameRow(kProductGame).steamAppId) + "/pfx";
        std::error_code error;
        // With the error_code overload a missing or unreadable folder counts as not found instead
        // of throwing.
        if (std::filesystem::is_directory(prefix, error)) {
            return prefix;
        }
    }
    return Join(home, "/.wine");
}

RegistryFiles DefaultRegistryFiles(const EnvLookup& env) {
    RegistryFiles files;
    std::string config = env("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is an absolute path.
    if (!config.starts_with('/')) {
        const std::string home = env("HOME");
        config = home.empty() ? std::string() : Join(home, "/.config");
    }
    // Without a folder userReg stays empty, and the hive then lives in memory alone.
    if (!config.empty()) {
        files.userReg = Join(config, "/varnhold/user.reg");
    }
    const std::string prefix = DefaultWinePrefix(env);
    if (!prefix.empty()) {
        files.systemReg = Join(prefix, "/system.reg");
    }
    return files;
}

} // namespace reg
