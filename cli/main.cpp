#include "CommandLine.h"
#include "Interrupt.h"

#include <cstdio>

int main(int argc, char** argv) {
    InstallSignalHandlers();
    // Each log line reaches a pipe or a file as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    return RunCommandLine(argc, argv, stdout, stderr);
}
