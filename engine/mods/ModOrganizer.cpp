/*
 * Reads a mod manager instance from its folder and builds the stack of folders that make up its
 * virtual Data folder. ReadMo2Instance runs a CInstanceReader, whose Read finds and parses the
 * INI, settles the Wine prefix and calls ReadGame, then ReadProfile, which goes on to ReadMods and
 * ReadProfileSettings. The order matters: later steps use m_ini and m_prefix, and layers are
 * appended from lowest to highest. The first step to fail fills the shared failure and ends the
 * read, and the result tells a caller's mistake (UsageError) from a broken instance (Unreadable).
 */
#include "ModOrganizer.h"

#include "AsciiCase.h"
#include "DriveMap.h"
#include "EntryLookup.h"
#include "ManagerText.h"
#include "Mo2Ini.h"
#include "ModList.h"
#include "Paths.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr std::string_view kInstanceIni = "ModOrganizer.ini";
constexpr std::string_view kBaseDir = "%BASE_DIR%";

std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text).push_back('"');
    return quoted;
}

std::string AtLine(size_t line, const std::string& reason) {
    return "line " + std::to_string(line) + ": " + reason;
}

// A profile is a folder in the profiles folder: its name leads nowhere else.
bool IsProfileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

// Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is returned.
std::string LastComponent(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Holds what the steps of one read share. It keeps references to the options and the failure, so
// both must outlive it, and it serves a single Read, since m_ini would keep the entries of an
// earlier one.
class CInstanceReader {
public:
    CInstanceReader(const std::string& folder, const Mo2Options& options, Failure& failure)
        : m_options(options), m_failure(failure) {
        std::error_code error;
        m_folder = std::filesystem::absolute(folder, error).lexically_normal().string();
        // Where no absolute path can be had, the folder is used as given.
        if (error || m_folder.empty()) {
            m_folder = folder;
        }
        while (m_folder.size() > 1 && m_folder.back() == '/') {
            m_folder.pop_back();
        }
    }

    Mo2Read Read(Mo2Instance& instance);

private:
    // Records the failure and hands back kind, so that a step can report and return in one
    // statement.
    Mo2Read Fail(Mo2Read kind, std::string path, std::string reason) {
        m_failure = Failure::Because(std::move(path), std::move(reason));
        return kind;
    }
    // The reason, with the line of entry in front when the file has one.
    static std::string Where(const CMo2Ini::Entry* entry, const std::string& reason) {
        return entry != nullptr ? AtLine(entry->line, reason) : reason;
    }
    // The folder a [Settings] key names, fallback (under base_directory) when it names none.
    bool SettingsFolder(std::string_view key, std::string_view fallback, std::string& path);
    bool ReadGame(Mo2Instance& instance);
    Mo2Read ReadProfile(Mo2Instance& instance);
    bool ReadMods(const std::string& modList, Mo2Instance& instance);
    bool ReadProfileSettings(Mo2Instance& instance);

    const Mo2Options& m_options;
    Failure& m_failure;
    std::string m_folder; // the instance, absolute
    std::string m_iniPath;
    // Empty when neither the options nor the folders above the instance give one; of the drives,
    // only Z: can then be mapped.
    std::string m_prefix;
    CMo2Ini m_ini;
};

// Needs m_ini, m_iniPath and m_prefix to be set. With no mod_directory and a base_directory of
// Z:/MO, the text starts as %BASE_DIR%/mods, becomes Z:/MO/mods and is mapped like any stored
// path. An empty value counts as none.
bool CInstanceReader::SettingsFolder(std::string_view key, std::string_view fallback,
                                     std::string& path) {
    const CMo2Ini::Entry* entry = m_ini.Find("Settings/" + std::string(key));
    std::string stored = entry != nullptr && !entry->value.empty()
                             ? entry->value
                             : std::string(kBaseDir) + "/" + std::string(fallback);
    const CMo2Ini::Entry* base = m_ini.Find("Settings/base_directory");
    const std::string baseStored = base != nullptr && !base->value.empty() ? base->value : m_folder;
    // Goes on behind the inserted text, so a base that itself holds %BASE_DIR% is not expanded
    // over and over.
    for (size_t at = stored.find(kBaseDir); at != std::string::npos;
         at = stored.find(kBaseDir, at + baseStored.size())) {
        stored.replace(at, kBaseDir.size(), baseStored);
    }
    std::string why;
    if (!MapStoredPath(stored, m_folder, m_prefix, path, why)) {
        m_failure = Failure::Because(m_iniPath, Where(entry, "[Settings] " + std::string(key) +
                                                                 " " + Quoted(stored) + " " + why));
        return false;
    }
    return true;
}

bool CInstanceReader::ReadGame(Mo2Instance& instance) {
    const CMo2Ini::Entry* game = m_ini.Find("gamePath");
    if (game == nullptr || game->value.empty()) {
        m_failure = Failure::Because(m_iniPath, "names no game folder ([General] gamePath)");
        return false;
    }
    std::string why;
    if (!MapStoredPath(game->value, m_folder, m_prefix, instance.gameFolder, why)) {
        m_failure = Failure::Because(
            m_iniPath, AtLine(game->line, "gamePath " + Quoted(game->value) + " " + why));
        return false;
    }
    const std::string data = FindEntry(instance.gameFolder, "Data");
    if (data.empty() || !IsDirectory(data)) {
        const char* what =
            IsDirectory(instance.gameFolder) ? " has no Data folder" : " does not exist";
        m_failure = Failure::Because(
            m_iniPath, AtLine(game->line, "the game folder " + instance.gameFolder + what));
        return false;
    }
    // Goes in first, so that the mods and the overwrite folder ReadMods appends lie above it.
    instance.layers.push_back({"Data", data, LayerKind::Data});
    // A missing gameName is no error, unlike a missing gamePath.
    if (const CMo2Ini::Entry* name = m_ini.Find("gameName")) {
        instance.gameName = name->value;
    }
    return true;
}

Mo2Read CInstanceReader::ReadProfile(Mo2Instance& instance) {
    // A profile the caller names that is not there is the caller's mistake; one the instance
    // selects is the instance's.
    const CMo2Ini::Entry* selected = nullptr;
    instance.profile = m_options.profile;
    if (instance.profile.empty()) {
        selected = m_ini.Find("selected_profile");
        if (selected == nullptr || selected->value.empty()) {
            return Fail(Mo2Read::UsageError, m_iniPath,
                        "selects no profile ([General] selected_profile): name one");
        }
        instance.profile = selected->value;
    }
    // selected stays null when the caller named the profile; this decides below who is at fault
    // and whether the message can give a line of the INI.
    const Mo2Read missing = selected != nullptr ? Mo2Read::Unreadable : Mo2Read::UsageError;
    std::string profiles;
    if (!SettingsFolder("profiles_directory", "profiles", profiles)) {
        return Mo2Read::Unreadable;
    }
    // Checked before FindEntry, which would find ".." and so lead out of the profiles folder.
    if (!IsProfileName(instance.profile)) {
        return Fail(missing, selected != nullptr ? m_iniPath : profiles,
                    Where(selected, Quoted(instance.profile) + " is no profile name"));
    }
    if (!IsDirectory(profiles)) {
        return Fail(Mo2Read::Unreadable, m_iniPath,
                    Where(m_ini.Find("Settings/profiles_directory"),
                          "the profiles folder " + profiles + " does not exist"));
    }
    instance.profileFolder = FindEntry(profiles, instance.profile);
    if (instance.profileFolder.empty() || !IsDirectory(instance.profileFolder)) {
        if (selected != nullptr) {
            return Fail(Mo2Read::Unreadable, m_iniPath,
                        AtLine(selected->line, "selected_profile " + Quoted(instance.profile) +
                                                   " is no profile in " + profiles));
        }
        return Fail(Mo2Read::UsageError, profiles,
                    "has no profile named " + Quoted(instance.profile));
    }
    const std::string modList = FindEntry(instance.profileFolder, "modlist.txt");
    if (modList.empty()) {
        return Fail(Mo2Read::Unreadable, instance.profileFolder, "has no modlist.txt");
    }
    if (!ReadMods(modList, instance) || !ReadProfileSettings(instance)) {
        return Mo2Read::Unreadable;
    }
    // Empty when the profile has no plugins.txt, which is no error here, while a missing
    // modlist.txt is.
    instance.plugins = FindEntry(instance.profileFolder, "plugins.txt");
    return Mo2Read::Read;
}

bool CInstanceReader::ReadMods(const std::string& modList, Mo2Instance& instance) {
    std::string text;
    std::vector<ModListEntry> entries;
    std::string mods;
    if (!ReadManagerText(modList, text, m_failure) ||
        !ParseModList(text, modList, entries, m_failure) ||
        !SettingsFolder("mod_directory", "mods", mods)) {
        return false;
    }
    // The list has the highest priority first; the layers go lowest first.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        // A disabled mod adds no files, an unmanaged mod's files come with the Data layer, and a
        // separator is only a heading.
        if (entry->state != ModState::Enabled || entry->separator) {
            continue;
        }
        const std::string folder = FindEntry(mods, entry->name);
        // One missing folder fails the whole read; passing over it would give a stack that differs
        // from the list without a word.
        if (folder.empty() || !IsDirectory(folder)) {
            m_failure = Failure::Because(
                modList, AtLine(entry->line, "the enabled mod " + Quoted(entry->name) +
                                                 " has no folder in " + mods));
            return false;
        }
        // Named as on disk: an entry "armor" with the folder Armor gives Armor. A list of A, B, C
        // from the top is appended as C, B, A, so A ends up above the others.
        instance.layers.push_back({LastComponent(folder), folder, LayerKind::Mod});
    }
    std::string overwrite;
    if (!SettingsFolder("overwrite_directory", "overwrite", overwrite)) {
        return false;
    }
    // The overwrite folder may be absent, and then there is no such layer; when present it goes in
    // last, on top of the mods.
    if (IsDirectory(overwrite)) {
        instance.layers.push_back({"overwrite", overwrite, LayerKind::Overwrite});
    }
    return true;
}

// Succeeds with gameIni left alone when the profile has no settings.ini or does not switch
// LocalSettings on.
bool CInstanceReader::ReadProfileSettings(Mo2Instance& instance) {
    const std::string settings = FindEntry(instance.profileFolder, "settings.ini");
    if (settings.empty()) {
        return true;
    }
    std::string text;
    if (!ReadManagerText(settings, text, m_failure)) {
        return false;
    }
    CMo2Ini ini;
    ini.Parse(text);
    const CMo2Ini::Entry* local = ini.Find("LocalSettings");
    if (local != nullptr &&
        (EqualsIgnoringAsciiCase(local->value, "true") || local->value == "1")) {
        instance.gameIni = FindEntry(instance.profileFolder, m_options.gameIniName);
        // Without such a file yet, the path it would have is given, so that gameIni is filled
        // whenever LocalSettings is on.
        if (instance.gameIni.empty()) {
            instance.gameIni = JoinPath(instance.profileFolder, m_options.gameIniName);
        }
    }
    return true;
}

Mo2Read CInstanceReader::Read(Mo2Instance& instance) {
    if (!IsDirectory(m_folder)) {
        return Fail(Mo2Read::UsageError, m_folder, "is no folder");
    }
    m_iniPath = FindEntry(m_folder, kInstanceIni);
    if (m_iniPath.empty()) {
        return Fail(Mo2Read::UsageError, m_folder,
                    "holds no ModOrganizer.ini: it is no instance of the mod manager");
    }
    std::string text;
    if (!ReadManagerText(m_iniPath, text, m_failure)) {
        return Mo2Read::Unreadable;
    }
    m_ini.Parse(text);
    // Must be set before ReadGame, the first step to map a stored path. A prefix from the options
    // is taken as given and wins over one found above the instance.
    m_prefix = m_options.prefix.empty() ? EnclosingWinePrefix(m_folder) : m_options.prefix;
    instance.folder = m_folder;
    if (!ReadGame(instance)) {
        return Mo2Read::Unreadable;
    }
    return ReadProfile(instance);
}

} // namespace

// Goes by the name alone, in any case; the INI is neither opened nor parsed, so ReadMo2Instance
// may still fail.
bool IsMo2Instance(const std::string& folder) {
    return !FindEntry(folder, kInstanceIni).empty();
}

Mo2Read ReadMo2Instance(const std::string& folder, const Mo2Options& options, Mo2Instance& instance,
                        Failure& failure) {
    // Filled aside and moved over on success alone, so a failed read leaves the caller's instance
    // as it was.
    Mo2Instance read;
    const Mo2Read result = CInstanceReader(folder, options, failure).Read(read);
    if (result == Mo2Read::Read) {
        instance = std::move(read);
    }
    return result;
}
