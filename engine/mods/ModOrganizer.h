#pragma once

#include "DataLayer.h"
#include "Failure.h"

#include <string>
#include <vector>

// An instance of the mod manager and one of its profiles, read: where the game is, and the
// folders whose files together make the Data folder the game sees.
struct Mo2Instance {
    std::string folder;        // the instance folder, absolute
    std::string gameName;      // [General] gameName ("Oblivion"); empty when it is not stored
    std::string gameFolder;    // the game's folder on this system
    std::string profile;       // the profile's name
    std::string profileFolder; // its folder
    // Lowest first: the game's Data folder, each enabled mod from the lowest priority up, then
    // overwrite when its folder exists.
    std::vector<DataLayer> layers;
    std::string plugins; // the profile's plugins.txt; empty when the profile has none
    // The profile's own game INI when its settings.ini says LocalSettings=true (the file may be
    // missing, which its reader reports); empty when the game's usual INI is used.
    std::string gameIni;
};

struct Mo2Options {
    std::string profile; // the profile to read; empty for the one the instance has selected
    // The Wine prefix the manager runs in, whose drive links map the Windows paths the instance
    // stores; empty for the prefix the instance folder lies in, if any.
    std::string prefix;
    std::string gameIniName = "Oblivion.ini"; // the game's INI, as a profile keeps its own
};

enum class Mo2Read {
    Read,
    UsageError, // what was asked for is not there: a folder that is no instance, no such profile
    Unreadable  // the instance or its profile cannot be read, or names what is not there
};

// True when folder holds ModOrganizer.ini (in any case of the name).
bool IsMo2Instance(const std::string& folder);

// Reads the instance in folder and the profile options name. ModOrganizer.ini gives gamePath
// and selected_profile ([General]) and the folders ([Settings] base_directory, mod_directory,
// profiles_directory, overwrite_directory; by default the instance, and mods, profiles and
// overwrite in base_directory; %BASE_DIR% stands for base_directory), each mapped as
// MapStoredPath maps it, relative ones to the instance folder. The profile's modlist.txt gives
// the mods. Anything that fails leaves instance as it was and says why in failure (the file,
// the line where there is one, what was wrong): a missing ModOrganizer.ini, or a profile
// options names that does not exist, is a UsageError; a file that cannot be read, a game folder
// without Data, a selected profile or an enabled mod whose folder does not exist, Unreadable.
// Nothing is logged.
Mo2Read ReadMo2Instance(const std::string& folder, const Mo2Options& options, Mo2Instance& instance,
                        Failure& failure);
