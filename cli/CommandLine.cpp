/*
 * Runs one invocation from its argument vector to its exit status. RunArguments answers the global
 * options itself; otherwise it looks up the command by the first argument, parses the rest against
 * its declaration and calls its handler. RunCommandLine resets the noted output error beforehand,
 * catches exhausted memory and finally checks that the output was written.
 */
#include "CommandLine.h"

#include "CommandArgs.h"
#include "CommandHelp.h"
#include "CommandIo.h"
#include "CommandTable.h"
#include "Version.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

int RunArguments(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    const std::string usage = UsageText();
    // The context only views usage, so the string has to live until the handler returns.
    const CommandContext context{out, err, usage};
    if (args.empty()) {
        return UsageError(context, "no command given");
    }
    const std::string& name = args[0];
    if (name == "--help" || name == "-h" || name == "--version") {
        if (args.size() != 1) {
            return UsageError(context, name + " takes no arguments");
        }
        std::fputs(name == "--version" ? "varnhold-cli " VARNHOLD_VERSION "\n" : usage.c_str(),
                   out);
        NoteOutputError(out);
        return kExitOk;
    }
    const CliCommand* command = FindCliCommand(name);
    if (command == nullptr) {
        return UsageError(context, "unknown command '" + name + "'");
    }
    CommandArgs parsed;
    if (std::string error; !ParseCommandArgs(
            *command, std::vector<std::string>(args.begin() + 1, args.end()), parsed, error)) {
        return UsageError(context, error);
    }
    if (parsed.help) {
        std::fputs(CommandHelp(*command).c_str(), out);
        NoteOutputError(out);
        return kExitOk;
    }
    return command->run(parsed, context);
}

} // namespace

int RunCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    ResetOutputError();
    int status = kExitFailed;
    try {
        status = RunArguments(args, out, err);
    } catch (const std::bad_alloc&) {
        PrintCliError(err, "out of memory");
    }
    // Output lost on a full disk or a closed pipe is a failure, as for the standard tools.
    errno = 0;
    // Buffered output may fail only at this flush, while ferror still reports an earlier failed
    // write. NoteOutputError keeps a reason already noted.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        NoteOutputError(out);
        PrintCliError(err,
                      std::string("error writing the output: ") + std::strerror(OutputError()));
        // A command that already failed keeps its own status, so a usage error stays 2.
        return status == kExitOk ? kExitFailed : status;
    }
    return status;
}
