#include "CommandTable.h"

#include "BatchCommand.h"
#include "CheckCommand.h"
#include "CommandIo.h"
#include "ExtractCommand.h"
#include "ListCommand.h"
#include "ReplaceCommand.h"

#include <sstream>

namespace {

// A new command is a file of its own and one row here.
const CliCommand kCommands[] = {
    {"list", kListUsage, kListSummary, nullptr, RunListCommand},
    {"replace", kReplaceUsage, kReplaceSummary, nullptr, RunReplaceCommand},
    {"batch", kBatchUsage, kBatchSummary, kBatchOptions, RunBatchCommand},
    {"check", kCheckUsage, kCheckSummary, nullptr, RunCheckCommand},
    {"extract", kExtractUsage, kExtractSummary, nullptr, RunExtractCommand},
};

} // namespace

std::span<const CliCommand> CliCommands() {
    return kCommands;
}

const CliCommand* FindCliCommand(std::string_view name) {
    for (const CliCommand& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

std::string UsageText() {
    std::string text = "Usage:\n";
    for (const CliCommand& command : kCommands) {
        std::istringstream lines(command.usage);
        for (std::string line; std::getline(lines, line);) {
            text += "  " + line + '\n';
        }
    }
    text += "  varnhold-cli --help | --version\n\n";
    for (const CliCommand& command : kCommands) {
        text += command.summary;
    }
    for (const CliCommand& command : kCommands) {
        if (command.options != nullptr) {
            text += '\n';
            text += command.options;
        }
    }
    return text;
}

int UsageError(std::FILE* err, const std::string& message) {
    std::fprintf(err, "varnhold-cli: %s\n\n%s", message.c_str(), UsageText().c_str());
    return kExitUsage;
}
