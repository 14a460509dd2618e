#include "CommandLine.h"

#include <charconv>

const char* const kUsage =
    "Usage:\n"
    "  varnhold-cli list [--json] FILE\n"
    "  varnhold-cli replace SOURCE DEST [INDEX=PATH]...\n"
    "  varnhold-cli batch SOURCE_DIR DEST_DIR [OPTION]... RULE [RULE]...\n"
    "      RULE is  --anywhere PATTERN REPLACEMENT | --beginning PATTERN REPLACEMENT"
    " | --end PATTERN REPLACEMENT\n"
    "  varnhold-cli --help | --version\n"
    "\n"
    "list     prints INDEX<TAB>OFFSET<TAB>PATH for every texture reference of FILE (control\n"
    "         bytes of a path as \\xHH); with --json one object per reference, its path's\n"
    "         bytes as Latin-1 characters.\n"
    "replace  writes SOURCE to DEST with the listed entries INDEX given new paths.\n"
    "batch    rewrites every *.nif file of SOURCE_DIR into DEST_DIR by the rules, in order.\n"
    "\n"
    "batch options:\n"
    "  --only-modified     skip the files in which no rule matched instead of copying them\n"
    "  -i, --ignore-case   match the patterns' ASCII letters without regard to case\n"
    "  -r, --recursive     also the files of all sub-folders, to the same relative paths\n"
    "  -n, --dry-run       print the log the run would print; write and create nothing\n"
    "  -j, --jobs N        rewrite with N threads (default: the processors, at most 6)\n";

namespace {

bool ParseAssignment(const std::string& arg, std::pair<uint32_t, std::string>& assignment) {
    const size_t equals = arg.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    const char* first = arg.data();
    const char* last = arg.data() + equals;
    uint32_t index = 0;
    const auto [end, status] = std::from_chars(first, last, index);
    if (status != std::errc() || end != last) {
        return false;
    }
    assignment = {index, arg.substr(equals + 1)};
    return true;
}

bool ParseRuleOption(const std::string& option, RuleLocation& location) {
    if (option == "--anywhere") {
        location = Anywhere;
    } else if (option == "--beginning") {
        location = Beginning;
    } else if (option == "--end") {
        location = End;
    } else {
        return false;
    }
    return true;
}

bool ParseReplace(const std::vector<std::string>& args, CliRequest& request, std::string& error) {
    for (size_t i = 3; i < args.size(); ++i) {
        std::pair<uint32_t, std::string> assignment;
        if (!ParseAssignment(args[i], assignment)) {
            error = "'" + args[i] + "' is not INDEX=PATH";
            return false;
        }
        for (const auto& earlier : request.newPaths) {
            if (earlier.first == assignment.first) {
                error = "index " + std::to_string(assignment.first) + " is given twice";
                return false;
            }
        }
        request.newPaths.push_back(std::move(assignment));
    }
    return true;
}

// --jobs N, --jobs=N, -j N or -jN at args[i]: the number of arguments taken (1 or 2), 0 when
// args[i] is another option, -1 with error set when N is not a number of jobs.
int ParseJobs(const std::vector<std::string>& args, size_t i, CliRequest& request,
              std::string& error) {
    const std::string& option = args[i];
    std::string value;
    int taken = 1;
    if (option == "--jobs" || option == "-j") {
        if (i + 1 >= args.size()) {
            error = option + " needs a number of jobs";
            return -1;
        }
        value = args[i + 1];
        taken = 2;
    } else if (option.starts_with("--jobs=")) {
        value = option.substr(7);
    } else if (option.starts_with("-j")) {
        value = option.substr(2);
    } else {
        return 0;
    }
    int jobs = 0;
    const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), jobs);
    if (value.empty() || status != std::errc() || end != value.data() + value.size() || jobs < 1 ||
        jobs > kMaxJobs) {
        error = "'" + value + "' is not a number of jobs from 1 to " + std::to_string(kMaxJobs);
        return -1;
    }
    request.jobs = jobs;
    return taken;
}

bool ParseBatch(const std::vector<std::string>& args, CliRequest& request, std::string& error) {
    for (size_t i = 3; i < args.size(); ++i) {
        const std::string& option = args[i];
        RuleLocation location = Anywhere;
        if (option == "--only-modified") {
            request.onlyModified = true;
            continue;
        }
        if (option == "--ignore-case" || option == "-i") {
            request.ignoreCase = true;
            continue;
        }
        if (option == "--recursive" || option == "-r") {
            request.recursive = true;
            continue;
        }
        if (option == "--dry-run" || option == "-n") {
            request.dryRun = true;
            continue;
        }
        if (const int taken = ParseJobs(args, i, request, error); taken != 0) {
            if (taken < 0) {
                return false;
            }
            i += static_cast<size_t>(taken - 1);
            continue;
        }
        if (!ParseRuleOption(option, location)) {
            error = "unknown option '" + option + "'";
            return false;
        }
        if (args.size() - i < 3) {
            error = option + " needs a PATTERN and a REPLACEMENT";
            return false;
        }
        if (args[i + 1].empty()) {
            error = "the PATTERN of " + option + " is empty";
            return false;
        }
        request.rules.push_back({args[i + 1], args[i + 2], location});
        i += 2;
    }
    if (request.rules.empty()) {
        error = "batch needs at least one RULE";
        return false;
    }
    for (ReplacementRule& rule : request.rules) {
        rule.ignoreCase = request.ignoreCase;
    }
    return true;
}

} // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CliRequest& request,
                      std::string& error) {
    request = CliRequest{};
    if (args.empty()) {
        error = "no command given";
        return false;
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "--version") {
        request.command = command == "--version" ? CliCommand::Version : CliCommand::Help;
        if (args.size() != 1) {
            error = command + " takes no arguments";
            return false;
        }
        return true;
    }
    if (command == "list") {
        request.command = CliCommand::List;
        std::vector<std::string> files;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--json") {
                request.json = true;
            } else {
                files.push_back(args[i]);
            }
        }
        if (files.size() != 1) {
            error = "list takes exactly one FILE";
            return false;
        }
        request.source = files[0];
        return true;
    }
    if (command != "replace" && command != "batch") {
        error = "unknown command '" + command + "'";
        return false;
    }
    if (args.size() < 3) {
        error = command + " needs a source and a destination";
        return false;
    }
    request.source = args[1];
    request.destination = args[2];
    if (command == "replace") {
        request.command = CliCommand::Replace;
        return ParseReplace(args, request, error);
    }
    request.command = CliCommand::Batch;
    return ParseBatch(args, request, error);
}
