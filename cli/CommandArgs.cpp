/*
 * Turns a command's raw arguments into operands and options, guided by its declaration, and gives
 * a message when they do not fit. ParseCommandArgs goes through the arguments once: FindOption
 * recognises an option and a value attached to it, ParseNumber checks numbers, and what is left
 * becomes operands. CountsFit compares operands and required groups with the declaration only
 * after that pass. Options are known by their index in command.options, so the parsed result has
 * meaning only beside the same declaration.
 */
#include "CommandArgs.h"

#include <charconv>
#include <optional>

namespace {

// The option that arg names, with the value it carries itself (--jobs=3, -j3) if any.
struct Match {
    size_t option = 0;
    std::optional<std::string> attached;
};

std::optional<Match> FindOption(std::span<const CliOption> options, const std::string& arg) {
    for (size_t i = 0; i < options.size(); ++i) {
        const CliOption& option = options[i];
        if (arg == option.name || (!option.shortName.empty() && arg == option.shortName)) {
            return Match{i, std::nullopt};
        }
        // Flags and options of several values match only by their exact name, so a flag written as
        // --json=1 is not found here.
        if (option.values.size() != 1) {
            continue;
        }
        if (arg.size() > option.name.size() && arg.starts_with(option.name) &&
            arg[option.name.size()] == '=') {
            return Match{i, arg.substr(option.name.size() + 1)};
        }
        // The exact short form has already returned above, so at least one character is left for
        // the value: -j3 gives "3". An '=' is not stripped here, so -j=3 gives "=3".
        if (!option.shortName.empty() && arg.starts_with(option.shortName)) {
            return Match{i, arg.substr(option.shortName.size())};
        }
    }
    return std::nullopt;
}

// What a missing value is called: "a number of jobs", "a PATTERN and a REPLACEMENT".
std::string Needed(const CliOption& option) {
    if (option.kind == ValueKind::Number) {
        return "a number of " + std::string(option.noun);
    }
    std::string needed;
    for (const std::string_view value : option.values) {
        needed += (needed.empty() ? "a " : " and a ") + std::string(value);
    }
    return needed;
}

bool ParseNumber(const CliOption& option, const std::string& value, int& number,
                 std::string& error) {
    const char* end = value.data() + value.size();
    const auto [last, status] = std::from_chars(value.data(), end, number);
    // from_chars stops at the first character that does not belong to the number, so "3x" converts
    // to 3 and is refused only because last falls short of end. It skips no leading spaces and
    // accepts no '+', and a value too large for int sets status.
    if (value.empty() || status != std::errc() || last != end || number < option.min ||
        number > option.max) {
        error = "'" + value + "' is not a number of " + std::string(option.noun) + " from " +
                std::to_string(option.min) + " to " + std::to_string(option.max);
        return false;
    }
    return true;
}

bool CountsFit(const CliCommand& command, const CommandArgs& parsed, std::string& error) {
    size_t least = 0;
    bool unbounded = false;
    for (const CliOperand& operand : command.operands) {
        least += operand.optional ? 0 : 1;
        unbounded = unbounded || operand.repeats;
    }
    if (parsed.operands.size() < least) {
        error = command.tooFew;
        return false;
    }
    // Without a repeating operand each declared operand takes at most one argument; with one there
    // is no upper limit.
    if (!unbounded && parsed.operands.size() > command.operands.size()) {
        error = command.tooMany;
        return false;
    }
    for (const std::string_view group : command.requiredGroups) {
        bool given = false;
        for (const GivenOption& option : parsed.options) {
            given = given || command.options[option.option].group == group;
        }
        if (!given) {
            error = std::string(command.name) + " needs at least one " + std::string(group);
            return false;
        }
    }
    return true;
}

} // namespace

bool CommandArgs::Has(size_t option) const {
    for (const GivenOption& given : options) {
        if (given.option == option) {
            return true;
        }
    }
    return false;
}

int CommandArgs::Number(size_t option, int absent) const {
    int number = absent;
    for (const GivenOption& given : options) {
        if (given.option == option) {
            number = given.number;
        }
    }
    return number;
}

bool ParseCommandArgs(const CliCommand& command, const std::vector<std::string>& args,
                      CommandArgs& parsed, std::string& error) {
    parsed = CommandArgs{};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help ends the parse at once, before the counts are checked, but an error in an earlier
        // argument has already returned. A --help that stands as an option's value is not seen
        // here, because the loop steps over those values.
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            return true;
        }
        // A lone "-" is too short to be an option and becomes an operand.
        const std::optional<Match> match =
            arg.size() > 1 && arg[0] == '-' ? FindOption(command.options, arg) : std::nullopt;
        if (!match) {
            if (arg.size() > 1 && arg[0] == '-' && !command.dashOperands) {
                error = "unknown option '" + arg + "'";
                return false;
            }
            parsed.operands.push_back(arg);
            continue;
        }
        const CliOption& option = command.options[match->option];
        GivenOption given{match->option, {}, 0};
        if (match->attached) {
            given.values.push_back(*match->attached);
        } else {
            // i is below args.size(), so the subtraction cannot wrap. With 5 arguments, an option
            // at i = 3 has one argument left, and one that takes two values fails.
            if (args.size() - i - 1 < option.values.size()) {
                error = arg + " needs " + Needed(option);
                return false;
            }
            given.values.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                args.begin() +
                                    static_cast<std::ptrdiff_t>(i + 1 + option.values.size()));
            i += option.values.size();
        }
        // values[0] relies on a Number option being declared with exactly one value.
        if (option.kind == ValueKind::Number &&
            !ParseNumber(option, given.values[0], given.number, error)) {
            return false;
        }
        parsed.options.push_back(std::move(given));
    }
    return CountsFit(command, parsed, error);
}
