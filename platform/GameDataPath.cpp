#include "GameDataPath.h"

#include "Registry.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace reg {

namespace {

constexpr const char* kGameKey = "SOFTWARE\\Bethesda Softworks\\Oblivion";
constexpr DWORD kPathBufferSize = 260;

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string StripTrailingBackslash(const std::string& path) {
    if (!path.empty() && path.back() == '\\') {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

std::string GetGameDataPath() {
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_LOCAL_MACHINE, kGameKey, &key) != ERROR_SUCCESS &&
        RegOpenKeyA(HKEY_CURRENT_USER, kGameKey, &key) != ERROR_SUCCESS) {
        return {};
    }
    char buffer[kPathBufferSize];
    DWORD size = kPathBufferSize;
    DWORD type = 0;
    std::string path;
    if (RegQueryValueExA(key, "Installed Path", nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        // A text stored without its terminating zero ends with the data.
        path = StripTrailingBackslash(std::string(buffer, std::find(buffer, buffer + size, '\0'))) +
               "\\Data";
    }
    RegCloseKey(key);
    return path;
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

std::string GetGameDataFolder() {
    return MapWindowsPath(GetGameDataPath(), fs::path(GetRegistryFiles().systemReg).parent_path());
}

} // namespace reg
