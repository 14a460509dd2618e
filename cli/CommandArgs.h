#pragma once

#include "CommandSpec.h"

#include <cstddef>
#include <string>
#include <vector>

// An option as it was given: its index in the command's options and its values (a number's
// also as the number).
struct GivenOption {
    size_t option = 0;
    std::vector<std::string> values;
    int number = 0;
};

// A command's arguments as the parser found them, checked against its declaration.
struct CommandArgs {
    std::vector<std::string> operands;
    std::vector<GivenOption> options; // in the order given
    bool help = false;                // -h or --help: nothing else was checked

    bool Has(size_t option) const;
    // The number given last for option, or absent when it was not given.
    int Number(size_t option, int absent) const;
};

// Parses the arguments after the command's name. Options may stand anywhere among the operands:
// --name, -s, and for an option of one value also --name=VALUE and -sVALUE; an option's values
// are the arguments after it, whatever they look like. Short options are not combined. False
// with the usage error's message when the arguments do not fit the declaration.
bool ParseCommandArgs(const CliCommand& command, const std::vector<std::string>& args,
                      CommandArgs& parsed, std::string& error);
