#pragma once

#include "GameDescription.h"

#include <string>

namespace platform {

// Where a game installed in a Wine prefix keeps the files that say which archives it loads.
struct GameSettingsFiles {
    std::string ini;     // its INI, else its default INI; empty when there is neither
    std::string plugins; // its plugins.txt; empty when there is none
};

// The files of game in prefix, for the Unix user and then for Proton's "steamuser":
// drive_c/users/<user>/Documents/My Games/<folder>/<INI> (else the default INI in gameFolder)
// and drive_c/users/<user>/AppData/Local/<folder>/plugins.txt, every name below the drive found
// in any ASCII case, as Windows finds it. Only regular files count.
GameSettingsFiles FindGameSettingsFiles(const GameDescription& game, const std::string& prefix,
                                        const std::string& gameFolder, const std::string& user);

// The same for the product's game in its prefix (GameDataPath.h), for the user of this process.
GameSettingsFiles FindGameSettingsFiles();

} // namespace platform
