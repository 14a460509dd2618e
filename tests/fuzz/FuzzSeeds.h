#pragma once

#include <cstdint>
#include <vector>

// The seeds of the target this is linked into. The model target's (FuzzSeeds.cpp): small
// model-like inputs, each on one of the scanner's edge cases, led by the rule header the fuzz
// target reads from the first bytes. The archive target's (ArchiveFuzzSeeds.cpp): small
// archives of each kind.
std::vector<std::vector<uint8_t>> FuzzSeeds();
