#pragma once

#include "CommandSpec.h"

#include <span>
#include <string>
#include <string_view>

// Every command, in the order --help lists them.
std::span<const CliCommand* const> CliCommands();
const CliCommand* FindCliCommand(std::string_view name);

// The whole --help text, made from the table.
std::string UsageText();
