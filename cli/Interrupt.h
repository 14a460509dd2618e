#pragma once

// Ctrl+C (SIGINT), SIGTERM and SIGHUP ask a run to stop at its next progress report, as the
// window's Stop button does, so nothing partial is written. A second one ends the process at
// once, as does SIGQUIT; either removes a named temporary file first, so nothing is left
// behind. A signal that was ignored when the program started stays ignored, and SIGXFSZ is
// ignored so that a file size limit fails the write instead of killing the run.
void InstallSignalHandlers();
bool StopRequested();
// The exit status of a stopped run: 128 plus the number of the signal that stopped it.
int StopExitStatus();
void ClearStopRequest();
