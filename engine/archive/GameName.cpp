/*
 * Folds names through GameNameChar, into a copy or while comparing, so both ways agree; names of
 * different lengths never match.
 */
#include "GameName.h"

#include <algorithm>

std::string GameName(std::string_view name) {
    std::string result(name);
    std::transform(result.begin(), result.end(), result.begin(), GameNameChar);
    return result;
}

bool SameGameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return GameNameChar(x) == GameNameChar(y); });
}
