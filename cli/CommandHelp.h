#pragma once

#include "CommandSpec.h"

#include <span>
#include <string>

// The help texts made from the commands' declarations.

// What `varnhold-cli NAME --help` prints: the command's usage, its summary and its options.
std::string CommandHelp(const CliCommand& command);

// What `varnhold-cli --help` prints: every command's usage, then their summaries, then the options
// that the usage lines do not name.
std::string OverviewHelp(std::span<const CliCommand* const> commands);
