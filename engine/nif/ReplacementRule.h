#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where a rule's pattern must stand in a texture path.
enum RuleLocation : int32_t { Anywhere = 0, Beginning = 1, End = 2 };

struct ReplacementRule {
    std::string pattern;     // looked for byte for byte; never empty
    std::string replacement; // put in place of one occurrence of the pattern
    RuleLocation location = Anywhere;
    // The game looks textures up without regard to case: when set, the ASCII letters of the
    // pattern match either case. Off for the window, whose rules are case-sensitive.
    bool ignoreCase = false;
};

// "Beginning" and "End" by exact comparison; any other text is Anywhere.
RuleLocation ParseRuleLocation(std::string_view text);
const char* RuleLocationText(int32_t location);

// Replaces one occurrence of the pattern where the rule's location allows it: the first one
// for Beginning and Anywhere, the one that ends the path for End. The replacement goes in as
// given and every other byte of the path is kept. Returns whether the rule matched; output
// holds the changed path, or a copy of the input.
bool ApplyRule(std::string& output, const std::string& input, const ReplacementRule& rule);
