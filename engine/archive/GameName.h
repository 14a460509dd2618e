#pragma once

#include "AsciiCase.h"

#include <string>
#include <string_view>

// A name's character as the game compares names: ASCII lower case, '/' as '\'.
constexpr char GameNameChar(char c) {
    return c == '/' ? '\\' : AsciiLower(c);
}

// The name as the game compares names.
std::string GameName(std::string_view name);

// True when the two names are the same name to the game.
bool SameGameName(std::string_view a, std::string_view b);
