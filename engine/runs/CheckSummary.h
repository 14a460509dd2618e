#pragma once

#include <cstddef>

// What a texture check counted: the summary lines it ends with.
struct CheckSummary {
    size_t models = 0;     // models read, in and out of archives
    size_t paths = 0;      // texture paths looked up
    size_t missing = 0;    // found nowhere
    size_t loose = 0;      // found as loose files
    size_t archive = 0;    // found in archives only
    size_t prefixed = 0;   // found only with "textures\" in front
    size_t endedEarly = 0; // models whose scan ended early at a length field that was not valid
    size_t unreadable = 0; // models, archives and sub-folders that could not be read
    size_t unloaded = 0;   // found only in archives the game does not load
    bool archivesFromIni = false; // the INI said which archives are loaded
    bool noIni = false; // the game's INI was sought and not found: every archive counted as loaded
};
