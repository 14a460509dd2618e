#pragma once

#include <string>

enum class LayerKind {
    Data,     // the game's own Data folder, the lowest layer
    Mod,      // an enabled mod's folder
    Overwrite // the folder that takes what the game and tools write, the highest layer
};

// One folder of a virtual Data folder.
struct DataLayer {
    std::string name;   // "Data", the mod's folder name, or "overwrite"
    std::string folder; // where it is on this system
    LayerKind kind = LayerKind::Mod;
};
