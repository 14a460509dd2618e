#include "Commands.h"
#include "Interrupt.h"

int main(int argc, char** argv) {
    InstallInterruptHandler();
    return RunCommandLine(argc, argv, stdout, stderr);
}
