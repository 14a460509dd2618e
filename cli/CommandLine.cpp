#include "CommandLine.h"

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
    if (args.empty()) {
        return UsageError(err, "no command given");
    }
    const std::string& name = args[0];
    if (name == "--help" || name == "-h" || name == "--version") {
        if (args.size() != 1) {
            return UsageError(err, name + " takes no arguments");
        }
        std::fputs(
            name == "--version" ? "varnhold-cli " VARNHOLD_VERSION "\n" : UsageText().c_str(), out);
        NoteOutputError(out);
        return kExitOk;
    }
    const CliCommand* command = FindCliCommand(name);
    if (command == nullptr) {
        return UsageError(err, "unknown command '" + name + "'");
    }
    return command->run(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
}

} // namespace

int RunCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    ResetOutputError();
    int status = kExitFailed;
    try {
        status = RunArguments(args, out, err);
    } catch (const std::bad_alloc&) {
        std::fputs("varnhold-cli: out of memory\n", err);
    }
    // Output lost on a full disk or a closed pipe is a failure, as for the standard tools.
    errno = 0;
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        NoteOutputError(out);
        std::fprintf(err, "varnhold-cli: error writing the output: %s\n",
                     std::strerror(OutputError()));
        return status == kExitOk ? kExitFailed : status;
    }
    return status;
}
