/*
 * Finds the INI and plugins.txt of a game by walking down a Wine prefix's C: drive one name at a
 * time. The search that takes a game and a prefix does the work; the overload without arguments
 * feeds it from the registry and the process's user, and the texture check lays a mod manager
 * instance's files over its result. A file that is not found is no error: an empty path passes
 * through the remaining steps and ends up as an empty field.
 */
#include "GameSettingsFiles.h"

#include "AsciiCase.h"
#include "GameDataPath.h"
#include "ModOrganizer.h"
#include "PathTests.h"
#include "RegistryHives.h"

#include <filesystem>
#include <initializer_list>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::string_view kProtonUser = "steamuser";

// The entry of folder called name in any ASCII case: that very name when it exists, else the
// first match in byte order; empty when there is none.
std::string EntryInAnyCase(const std::string& folder, std::string_view name) {
    std::error_code error;
    std::string path = folder.ends_with('/') ? folder : folder + '/';
    // The exact spelling is tried first, which saves listing the folder in the usual case.
    if (fs::exists(path + std::string(name), error)) {
        return path.append(name);
    }
    std::string found;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string entryName = entry->path().filename().string();
        // Listing order is unspecified, so the smallest name wins: with "Documents" and
        // "documents" both there, "DOCUMENTS" gives "Documents".
        if (EqualsIgnoringAsciiCase(entryName, name) && (found.empty() || entryName < found)) {
            found = entryName;
        }
    }
    return found.empty() ? std::string() : path.append(found);
}

// The regular file at folder/names..., each name found in any case; empty when there is none.
std::string FileInAnyCase(std::string folder, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        // An empty name would match the folder itself, so it ends the search, as does a step that
        // found nothing.
        if (name.empty() || folder.empty()) {
            return {};
        }
        folder = EntryInAnyCase(folder, name);
    }
    return !folder.empty() && FileExists(folder) ? folder : std::string();
}

// The name of the user this process runs as, as Wine names the user's folder.
std::string UnixUser() {
    // The strings of entry point into this buffer; the name is copied out before it goes.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        return found->pw_name;
    }
    return reg::ProcessEnvironment("USER");
}

} // namespace

GameSettingsFiles FindGameSettingsFiles(const GameDescription& game, const std::string& prefix,
                                        const std::string& gameFolder, const std::string& user) {
    GameSettingsFiles files;
    std::vector<std::string_view> users;
    if (!user.empty() && !EqualsIgnoringAsciiCase(user, kProtonUser)) {
        users.push_back(user);
    }
    users.push_back(kProtonUser);
    const std::string drive = prefix.empty() ? std::string() : reg::MapWindowsPath("C:", prefix);
    for (const std::string_view name : users) {
        // Each file is sought on its own, so the INI may come from one user and plugins.txt from
        // the other.
        if (files.ini.empty()) {
            files.ini = FileInAnyCase(
                drive, {"users", name, "Documents", "My Games", game.myGamesFolder, game.iniName});
        }
        if (files.plugins.empty()) {
            files.plugins = FileInAnyCase(
                drive, {"users", name, "AppData", "Local", game.localFolder, "plugins.txt"});
        }
    }
    if (files.ini.empty()) {
        files.ini = FileInAnyCase(gameFolder, {game.defaultIni});
    }
    return files;
}

GameSettingsFiles FindGameSettingsFiles() {
    return FindGameSettingsFiles(GameRow(kProductGame), reg::GetWinePrefix(), reg::GetGameFolder(),
                                 UnixUser());
}

GameSettingsFiles FindCheckSettingsFiles(const Mo2Instance* instance, bool& sought) {
    GameSettingsFiles files;
    sought = false;
    const std::string prefix = reg::GetWinePrefix();
    std::error_code error;
    if (!prefix.empty() && fs::is_directory(prefix, error)) {
        files = FindGameSettingsFiles();
        sought = true;
    }
    if (instance == nullptr) {
        return files;
    }
    sought = true;
    if (!instance->gameIni.empty() && FileExists(instance->gameIni)) {
        files.ini = instance->gameIni;
    }
    if (files.ini.empty()) {
        files.ini = FileInAnyCase(instance->gameFolder, {GameRow(kProductGame).defaultIni});
    }
    // Taken even when empty, so that the prefix's plugins.txt does not stand in for the profile's.
    files.plugins = instance->plugins;
    return files;
}

} // namespace platform
