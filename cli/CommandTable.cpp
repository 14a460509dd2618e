#include "CommandTable.h"

#include "CommandHelp.h"

// Each command's row is defined in the command's own file, with its arguments, options, help and
// handler: a new command is that file, its declaration here and its place in the list below.
extern const CliCommand kListCommand;
extern const CliCommand kReplaceCommand;
extern const CliCommand kBatchCommand;
extern const CliCommand kCheckCommand;
extern const CliCommand kExtractCommand;

namespace {

const CliCommand* const kCommands[] = {
    &kListCommand, &kReplaceCommand, &kBatchCommand, &kCheckCommand, &kExtractCommand,
};

} // namespace

std::span<const CliCommand* const> CliCommands() {
    return kCommands;
}

const CliCommand* FindCliCommand(std::string_view name) {
    for (const CliCommand* command : kCommands) {
        if (name == command->name) {
            return command;
        }
    }
    return nullptr;
}

std::string UsageText() {
    return OverviewHelp(kCommands);
}
