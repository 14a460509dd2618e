#pragma once

#include <QString>

// The game's Data folder from its registry entry, mapped into the Wine prefix that holds it, as
// the pages show it; an empty text when the game is not found.
QString GetGameDataPath();
