#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One command of varnhold-cli: its name, its help texts and its handler, which takes the
// arguments after the name and returns the exit status. The texts are whole lines as --help
// shows them.
struct CliCommand {
    const char* name;
    const char* usage;   // the synopsis, "varnhold-cli NAME ..." and any lines under it
    const char* summary; // what it does: the name, then the text from the 10th column
    const char* options; // its options, or null
    int (*run)(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
};

// Every command, in the order --help lists them.
std::span<const CliCommand> CliCommands();
const CliCommand* FindCliCommand(std::string_view name);

// The whole --help text, made from the table.
std::string UsageText();

// Reports a usage error on err, followed by the usage text, and gives the usage exit status.
int UsageError(std::FILE* err, const std::string& message);
