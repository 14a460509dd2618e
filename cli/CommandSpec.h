#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string_view>

struct CommandArgs;

// A command of varnhold-cli declared as data: its arguments and options, which one parser
// checks, its help texts, and its handler, which runs with what the parser found.

// What an option's values are: any text, or a whole number within bounds (an option of one
// value).
enum class ValueKind { Text, Number };

struct CliOption {
    std::string_view name = {};                    // the long form, "--jobs"
    std::string_view shortName = {};               // "-j", or empty
    std::span<const std::string_view> values = {}; // the names of the values that follow, in order
    ValueKind kind = ValueKind::Text;
    // A number's bounds, and what it counts: "'0' is not a number of jobs from 1 to 64".
    int min = 0;
    int max = 0;
    std::string_view noun = {};
    // The repeating argument the option is one form of ("RULE"), or empty.
    std::string_view group = {};
    // Its text under "NAME options:" in the help.
    std::string_view help = {};
};

struct CliOperand {
    std::string_view name = {};
    bool optional = false;
    bool repeats = false; // any number of them, the last operand only
};

// What a command runs with: its streams, and the text a usage error shows after its message.
struct CommandContext {
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
    std::string_view usage = {};
};

struct CliCommand {
    std::string_view name = {};
    std::string_view usage = {};   // the synopsis, "varnhold-cli NAME ..." and any lines under it
    std::string_view summary = {}; // what it does: the name, then the text from the 10th column
    std::span<const CliOperand> operands = {};
    // The usage errors for too few and too many operands.
    std::string_view tooFew = {};
    std::string_view tooMany = {};
    // An argument that starts with '-' and is none of the options is an operand (a file may be
    // named so), not an unknown option.
    bool dashOperands = false;
    std::span<const CliOption> options = {}; // the parser names each by its index here
    // Groups of which at least one option must be given ("batch needs at least one RULE").
    std::span<const std::string_view> requiredGroups = {};
    int (*run)(const CommandArgs& args, const CommandContext& context) = nullptr;
};
