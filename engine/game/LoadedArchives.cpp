/*
 * Works out which archives a game loads by matching names found in two texts against the archive
 * names given. ForEachLine feeds trimmed lines both to the INI lookup and to the plugin list, and
 * the resulting names are looked up among those given, so a name without a match there drops out.
 * AddOnce gathers every list and keeps the first place of a name, so an archive the INI lists
 * stays ahead even when a plugin brings it too. The helpers pass views into the caller's texts;
 * the lists returned hold copies.
 */
#include "LoadedArchives.h"

#include "AsciiCase.h"

#include <algorithm>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Calls use with every line of text, its line end and surrounding blanks dropped.
template <typename Use> void ForEachLine(std::string_view text, const Use& use) {
    // Left in place, the mark would become part of the first line, and a section header or plugin
    // name there would match nothing.
    if (text.starts_with(kUtf8Bom)) {
        text.remove_prefix(kUtf8Bom.size());
    }
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line end takes all that is left, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        use(Trim(line));
    }
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [name](const std::string& known) {
        return EqualsIgnoringAsciiCase(known, name);
    });
}

void AddOnce(std::vector<std::string>& names, std::string_view name) {
    if (!name.empty() && !Contains(names, name)) {
        names.emplace_back(name);
    }
}

// The value of key in the INI: its first line in a section that counts.
std::optional<std::string_view> IniValue(std::string_view ini, std::string_view section,
                                         std::string_view key) {
    std::optional<std::string_view> value;
    // With no section asked for, keys count from the first line on and under every header.
    bool inSection = section.empty();
    ForEachLine(ini, [&](std::string_view line) {
        if (value || line.empty() || line.front() == ';' || line.front() == '#') {
            return;
        }
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without a closing bracket matches no named section, so the keys below it
            // are passed over.
            inSection = section.empty() ||
                        (close != std::string_view::npos &&
                         EqualsIgnoringAsciiCase(Trim(line.substr(1, close - 1)), section));
            return;
        }
        const size_t equals = line.find('=');
        if (inSection && equals != std::string_view::npos &&
            EqualsIgnoringAsciiCase(Trim(line.substr(0, equals)), key)) {
            // Only the first '=' splits, so "key=a=b" gives "a=b". An empty value counts as found
            // too, and later lines with the key are ignored.
            value = Trim(line.substr(equals + 1));
        }
    });
    return value;
}

// Cuts at the last dot only: "My.Mod.esp" gives "My.Mod".
std::string_view Stem(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool StartsWithIgnoringAsciiCase(std::string_view name, std::string_view start) {
    return name.size() >= start.size() &&
           EqualsIgnoringAsciiCase(name.substr(0, start.size()), start);
}

// The names among archiveNames that the plugin brings along, in the game's order.
void AddPluginArchives(const GameDescription& game, std::string_view plugin,
                       const std::vector<std::string>& archiveNames,
                       std::vector<std::string>& loaded) {
    const std::string_view stem = Stem(plugin);
    // By prefix, "Foo.esp" brings "Foo.bsa" and also "FooBar.bsa", in the order of archiveNames.
    if (game.archiveLoading->pluginArchives == PluginArchives::NamePrefix) {
        for (const std::string& name : archiveNames) {
            if (StartsWithIgnoringAsciiCase(name, stem)) {
                AddOnce(loaded, name);
            }
        }
        return;
    }
    // Suffixes lead and extensions follow: all extensions of the first suffix come before the
    // second suffix is tried.
    for (const std::string_view suffix : game.archiveLoading->pluginArchiveSuffixes) {
        for (const std::string_view extension : game.archiveExtensions) {
            const std::string wanted = std::string(stem).append(suffix).append(extension);
            for (const std::string& name : archiveNames) {
                if (EqualsIgnoringAsciiCase(name, wanted)) {
                    AddOnce(loaded, name);
                }
            }
        }
    }
}

} // namespace

std::vector<std::string> IniArchiveList(const ArchiveLoading& loading, std::string_view ini) {
    std::vector<std::string> names;
    for (const std::string_view key : loading.listKeys) {
        std::optional<std::string_view> list = IniValue(ini, loading.iniSection, key);
        while (list && !list->empty()) {
            const size_t comma = list->find(',');
            // An empty piece adds nothing: "A.bsa, ,B.bsa" gives A.bsa and B.bsa.
            AddOnce(names, Trim(list->substr(0, comma)));
            list->remove_prefix(comma == std::string_view::npos ? list->size() : comma + 1);
        }
    }
    return names;
}

std::vector<std::string> ActivePlugins(const ArchiveLoading& loading, std::string_view plugins) {
    std::vector<std::string> active;
    ForEachLine(plugins, [&](std::string_view line) {
        if (line.starts_with('#')) {
            return;
        }
        // No file name holds a '*', so a mark is never part of one.
        const bool marked = line.starts_with('*');
        if (marked) {
            line.remove_prefix(1);
        }
        // Where the game does not use marks, a marked line still counts, without its '*'.
        if (marked || !loading.pluginsMarked) {
            AddOnce(active, Trim(line));
        }
    });
    return active;
}

LoadedArchives FindLoadedArchives(const GameDescription& game, std::optional<std::string_view> ini,
                                  std::optional<std::string_view> plugins,
                                  const std::vector<std::string>& archiveNames) {
    LoadedArchives result;
    // The calls below dereference archiveLoading, so a null one must leave here.
    if (!ini || game.archiveLoading == nullptr) {
        result.archives = archiveNames;
        return result;
    }
    // Set even when the INI lists nothing; the result may then be empty.
    result.fromIni = true;
    for (const std::string& listed : IniArchiveList(*game.archiveLoading, *ini)) {
        for (const std::string& name : archiveNames) {
            if (EqualsIgnoringAsciiCase(name, listed)) {
                // Adds the name as archiveNames spells it, not as the INI does.
                AddOnce(result.archives, name);
            }
        }
    }
    if (plugins) {
        for (const std::string& plugin : ActivePlugins(*game.archiveLoading, *plugins)) {
            AddPluginArchives(game, plugin, archiveNames, result.archives);
        }
    }
    return result;
}
