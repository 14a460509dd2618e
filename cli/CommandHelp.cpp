#include "CommandHelp.h"

#include <algorithm>

namespace {

// Option texts begin in this column of their lines.
constexpr size_t kHelpColumn = 22;

// The usage lines, each indented by two spaces.
std::string UsageLines(const CliCommand& command) {
    std::string lines;
    for (std::string_view rest = command.usage; !rest.empty();) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        lines += "  ";
        lines += rest.substr(0, end);
        lines += '\n';
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return lines;
}

// Whether the usage lines name the option themselves ("[--json]"), as a word of their own.
bool UsageNames(const CliCommand& command, std::string_view option) {
    for (size_t at = command.usage.find(option); at != std::string_view::npos;
         at = command.usage.find(option, at + 1)) {
        const size_t end = at + option.size();
        const bool endsThere = end == command.usage.size() || command.usage[end] == ' ' ||
                               command.usage[end] == ']' || command.usage[end] == '\n';
        if ((at == 0 || command.usage[at - 1] == ' ' || command.usage[at - 1] == '[') &&
            endsThere) {
            return true;
        }
    }
    return false;
}

// "NAME options:" and a line for each option (in the overview only those the usage lines do not
// name); empty when there are none.
std::string OptionLines(const CliCommand& command, bool overview) {
    std::string lines;
    for (const CliOption& option : command.options) {
        if (overview && UsageNames(command, option.name)) {
            continue;
        }
        std::string line = "  ";
        if (!option.shortName.empty()) {
            line += std::string(option.shortName) + ", ";
        }
        line += option.name;
        for (const std::string_view value : option.values) {
            line += ' ';
            line += value;
        }
        // Names too long for the column put their text on a line of its own.
        if (line.size() + 2 > kHelpColumn) {
            line += '\n';
            line.append(kHelpColumn, ' ');
        } else {
            line.append(kHelpColumn - line.size(), ' ');
        }
        lines += line + std::string(option.help) + '\n';
    }
    return lines.empty() ? lines : std::string(command.name) + " options:\n" + lines;
}

} // namespace

std::string CommandHelp(const CliCommand& command) {
    std::string text = "Usage:\n" + UsageLines(command) + "  varnhold-cli " +
                       std::string(command.name) + " --help\n\n" + std::string(command.summary);
    if (const std::string options = OptionLines(command, false); !options.empty()) {
        text += '\n' + options;
    }
    return text;
}

std::string OverviewHelp(std::span<const CliCommand* const> commands) {
    std::string text = "Usage:\n";
    for (const CliCommand* command : commands) {
        text += UsageLines(*command);
    }
    text += "  varnhold-cli --help | --version\n\n";
    for (const CliCommand* command : commands) {
        text += command->summary;
    }
    for (const CliCommand* command : commands) {
        if (const std::string options = OptionLines(*command, true); !options.empty()) {
            text += '\n' + options;
        }
    }
    return text;
}
