/*
 * Gives the registry's game data folder as text for display.
 */
#include "PathServices.h"

#include "GameDataPath.h"
#include "TextBytes.h"

QString GetGameDataPath() {
    return NameText(reg::GetGameDataFolder());
}
