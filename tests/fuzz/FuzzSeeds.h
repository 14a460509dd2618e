#pragma once

#include <cstdint>
#include <vector>

// Small model-like inputs, each on one of the scanner's edge cases, led by the rule header the
// fuzz target reads from the first bytes.
std::vector<std::vector<uint8_t>> FuzzSeeds();
