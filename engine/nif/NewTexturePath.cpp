/*
 * Finds the first byte that is not a path character and words the problem, either returned as text
 * or logged, for one path or for a list of rules.
 */
#include "NewTexturePath.h"

#include "Log.h"
#include "TextureScanner.h"

#include <cstdio>

std::string NewTexturePathProblem(std::string_view subject, std::string_view text) {
    for (const char c : text) {
        // Made unsigned first, as a char of 0x80 or more can be negative and would then print with
        // leading FF digits instead of as 0xFC.
        const auto byte = static_cast<uint8_t>(c);
        if (!IsPathChar(byte)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            return std::string(subject) + " holds the byte " + hex +
                   ", which is not a path character";
        }
    }
    return {};
}

bool CheckNewTexturePath(std::string_view subject, std::string_view text) {
    // The quoted text becomes part of the subject, so the logged sentence shows the path itself.
    const std::string quoted = std::string(subject) + " \"" + std::string(text) + "\"";
    const std::string problem = NewTexturePathProblem(quoted, text);
    if (problem.empty()) {
        return true;
    }
    // The quoted path shows as texture text.
    LogTexturePrintf("%s!\n", problem.c_str());
    return false;
}

bool CheckRuleReplacements(const std::vector<ReplacementRule>& rules) {
    for (const ReplacementRule& rule : rules) {
        if (!CheckNewTexturePath("The replacement of the rule for \"" + rule.pattern + "\"",
                                 rule.replacement)) {
            return false;
        }
    }
    return true;
}
