#pragma once

#include "GameDescription.h"

struct Mo2Instance;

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

// The files a texture check reads for the product's game: those of its prefix when the prefix
// exists (a test that names a prefix that is not there gets none, and no user's files); over a
// mod manager's instance (may be null), its profile's own INI where the profile keeps one, else
// the prefix's, else the default INI in the instance's game folder, and the profile's plugins.txt,
// which the manager puts in the game's place. sought: there was a prefix or an instance to
// look in, so a missing INI is worth saying.
GameSettingsFiles FindCheckSettingsFiles(const Mo2Instance* instance, bool& sought);

} // namespace platform
