#include "GameDataPath.h"

#include "GameDescription.h"
#include "Registry.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace reg {

namespace {

constexpr DWORD kPathBufferSize = 260;

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The text of the game's folder value, at most 259 characters, without its trailing backslash;
// nothing when the key or a usable value is missing.
std::optional<std::string> InstalledPath() {
    const GameDescription& game = GameRow(kProductGame);
    const std::string gameKey(game.registryKey);
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, gameKey.c_str(), &key) != ERROR_SUCCESS &&
        RegOpenKeyA(HKEY_CURRENT_USER, gameKey.c_str(), &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    char buffer[kPathBufferSize];
    DWORD size = kPathBufferSize;
    DWORD type = 0;
    std::optional<std::string> path;
    if (RegQueryValueExA(key, std::string(game.registryValue).c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // A text stored without its terminating zero ends with the data.
        path = StripTrailingBackslash(std::string(buffer, std::find(buffer, buffer + size, '\0')));
    }
    RegCloseKey(key);
    return path;
}

} // namespace

std::string StripTrailingBackslash(const std::string& path) {
    if (!path.empty() && path.back() == '\\') {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

std::string GetGameDataPath() {
    const std::optional<std::string> installed = InstalledPath();
    return installed ? *installed + '\\' + std::string(GameRow(kProductGame).dataFolder)
                     : std::string();
}

std::string MapWindowsPath(const std::string& windowsPath, const std::string& prefix) {
    std::string root;
    std::string rest = windowsPath;
    if (windowsPath.size() >= 2 && IsDriveLetter(windowsPath[0]) && windowsPath[1] == ':') {
        const auto drive = static_cast<char>(windowsPath[0] | 0x20);
        rest.erase(0, 2);
        if (rest.empty() || rest.front() != '\\') {
            rest.insert(rest.begin(), '\\');
        }
        if (drive != 'z') {
            if (prefix.empty()) {
                return {};
            }
            std::string base = prefix;
            while (base.size() > 1 && base.back() == '/') {
                base.pop_back();
            }
            root = base + "/dosdevices/" + drive + ':';
            std::error_code error;
            if (drive == 'c' && !fs::exists(root, error)) {
                root = base + "/drive_c";
            } else if (const fs::path target = fs::read_symlink(root, error); !error) {
                // The drive's link is shown as the folder it names ("../drive_c"), which is
                // where the user finds the files; the rest of the path is left as it is.
                root = (target.is_absolute() ? target : fs::path(base) / "dosdevices" / target)
                           .lexically_normal()
                           .string();
                while (root.size() > 1 && root.back() == '/') {
                    root.pop_back();
                }
            }
        }
    }
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return root + rest;
}

std::string GetWinePrefix() {
    return fs::path(GetRegistryFiles().systemReg).parent_path();
}

std::string GetGameDataFolder() {
    return MapWindowsPath(GetGameDataPath(), GetWinePrefix());
}

std::string GetGameFolder() {
    return MapWindowsPath(InstalledPath().value_or(std::string()), GetWinePrefix());
}

} // namespace reg
