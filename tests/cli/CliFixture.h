#pragma once

#include "BatchCommand.h"
#include "CommandArgs.h"
#include "CommandIo.h"
#include "CommandLine.h"
#include "CommandTable.h"
#include "Interrupt.h"
#include "NifFixture.h"
#include "ReplaceCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace clifixture {

// Runs the command line in-process with standard output and error captured in temporary
// files, over a temporary folder of its own.
class CliTest : public testing::Test {
protected:
    void SetUp() override {
        ClearStopRequest();
        m_out = std::tmpfile();
        m_err = std::tmpfile();
    }
    void TearDown() override {
        std::fclose(m_out);
        std::fclose(m_err);
        ClearStopRequest();
    }

    // Runs varnhold-cli with args; Out() and Err() then hold what this run printed, or what
    // every run of the test printed when m_bKeepEarlierRuns is set.
    int Run(std::vector<std::string> args) {
        if (!m_bKeepEarlierRuns) {
            Rewind(m_out);
            Rewind(m_err);
        }
        args.insert(args.begin(), "varnhold-cli");
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        return RunCommandLine(static_cast<int>(argv.size()), argv.data(), m_out, m_err);
    }

    std::string Out() { return Contents(m_out); }
    std::string Err() { return Contents(m_err); }
    std::string P(const std::string& name) const { return m_dir.File(name); }
    void WriteFile(const std::string& name, std::string_view bytes) const {
        m_dir.Write(name, bytes);
    }
    std::string ReadFile(const std::string& name) const { return m_dir.Read(name); }

    fixture::CTempFolder m_dir;
    bool m_bKeepEarlierRuns = false;

private:
    static void Rewind(std::FILE* stream) {
        std::fflush(stream);
        std::rewind(stream);
        // Empties the file so that a second run's text stands alone.
        if (::ftruncate(::fileno(stream), 0) != 0) {
            ADD_FAILURE() << "cannot empty a capture file";
        }
    }
    static std::string Contents(std::FILE* stream) {
        std::fflush(stream);
        std::rewind(stream);
        std::string text;
        for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

    std::FILE* m_out = nullptr;
    std::FILE* m_err = nullptr;
};

} // namespace clifixture

// A command's request from its arguments as typed (after the command's name), through the one
// parser and the command's own checks, as the command line makes it.
inline bool ParseBatchArgs(const std::vector<std::string>& args, BatchRequest& request,
                           std::string& error) {
    CommandArgs parsed;
    return ParseCommandArgs(*FindCliCommand("batch"), args, parsed, error) && !parsed.help &&
           BatchRequestFromArgs(parsed, request, error);
}

inline bool ParseReplaceArgs(const std::vector<std::string>& args, ReplaceRequest& request,
                             std::string& error) {
    CommandArgs parsed;
    return ParseCommandArgs(*FindCliCommand("replace"), args, parsed, error) && !parsed.help &&
           ReplaceRequestFromArgs(parsed, request, error);
}
