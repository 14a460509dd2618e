/*
 * Applies a replacement rule to a path, at its beginning, at its end or at the first occurrence of
 * the pattern, and converts these locations to and from text. Text or numbers it does not know
 * count as Anywhere.
 */
#include "ReplacementRule.h"

RuleLocation ParseRuleLocation(std::string_view text) {
    if (text == "Beginning") {
        return Beginning;
    }
    if (text == "End") {
        return End;
    }
    return Anywhere;
}

const char* RuleLocationText(int32_t location) {
    switch (location) {
    case Beginning:
        return "Beginning";
    case End:
        return "End";
    default:
        return "Anywhere";
    }
}

// Matching is exact, including case. An empty pattern always matches and inserts the replacement
// in front, or behind the path for End.
bool ApplyRule(std::string& output, const std::string& input, const ReplacementRule& rule) {
    const std::string_view path(input);
    const std::string& pattern = rule.pattern;
    size_t at = std::string::npos;
    switch (rule.location) {
    case Beginning:
        at = path.starts_with(pattern) ? 0 : std::string::npos;
        break;
    case End:
        // For "a_n.dds" and "_n.dds" this is 7 - 6 = 1.
        at = path.ends_with(pattern) ? path.size() - pattern.size() : std::string::npos;
        break;
    default:
        at = path.find(pattern);
        break;
    }
    output = input;
    if (at == std::string::npos) {
        return false;
    }
    output.replace(at, pattern.size(), rule.replacement);
    return true;
}
