#pragma once

#include "ReplacementRule.h"

#include <string>
#include <string_view>
#include <vector>

// A new texture path (a typed or picked path, the prefix, a rule's replacement) may hold only
// path characters: a later scan walks back from the extension over path characters alone, so
// any other byte would end the scan there and lose every later path of the file to the tool.

// Why text cannot go into a texture path, as a sentence about subject ("the PATH of entry 2 holds
// the byte 0xFC, which is not a path character"); empty when it can.
std::string NewTexturePathProblem(std::string_view subject, std::string_view text);

// Logs the problem as a line of its own, the text quoted after the subject ("The new path of
// entry 2 \"\xFC.dds\" holds the byte 0xFC, which is not a path character!"); true when there
// is none.
bool CheckNewTexturePath(std::string_view subject, std::string_view text);

// CheckNewTexturePath for each rule's replacement, the rule named by its pattern; stops at the
// first that fails.
bool CheckRuleReplacements(const std::vector<ReplacementRule>& rules);
