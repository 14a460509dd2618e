#include "ReplacementRule.h"

#include "AsciiCase.h"

#include <algorithm>
#include <cstddef>

namespace {

// Whether the pattern stands at position at of the path (the caller makes sure it fits),
// ASCII letters compared without regard to case and every other byte exactly.
bool EqualsIgnoringCase(std::string_view path, size_t at, std::string_view pattern) {
    return std::equal(pattern.begin(), pattern.end(),
                      path.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

// The position where the rule's pattern stands as its location asks, or npos.
size_t FindPattern(std::string_view path, const ReplacementRule& rule) {
    const std::string_view pattern(rule.pattern);
    if (path.size() < pattern.size()) {
        return std::string::npos;
    }
    const size_t last = path.size() - pattern.size();
    if (!rule.ignoreCase) {
        switch (rule.location) {
        case Beginning:
            return path.starts_with(pattern) ? 0 : std::string::npos;
        case End:
            return path.ends_with(pattern) ? last : std::string::npos;
        default:
            return path.find(pattern);
        }
    }
    switch (rule.location) {
    case Beginning:
        return EqualsIgnoringCase(path, 0, pattern) ? 0 : std::string::npos;
    case End:
        return EqualsIgnoringCase(path, last, pattern) ? last : std::string::npos;
    default:
        for (size_t at = 0; at <= last; ++at) {
            if (EqualsIgnoringCase(path, at, pattern)) {
                return at;
            }
        }
        return std::string::npos;
    }
}

} // namespace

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

bool ApplyRule(std::string& output, const std::string& input, const ReplacementRule& rule) {
    const size_t at = FindPattern(input, rule);
    output = input;
    if (at == std::string::npos) {
        return false;
    }
    output.replace(at, rule.pattern.size(), rule.replacement);
    return true;
}
