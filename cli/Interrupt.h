#pragma once

// Ctrl+C asks a run to stop at its next progress report, as the window's Stop button does,
// so nothing partial is written.
void InstallInterruptHandler();
bool StopRequested();
void RequestStop();
void ClearStopRequest();
