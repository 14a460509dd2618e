#pragma once

#include <string>

// Why the last failed file or folder operation failed, in the system's words ("PATH: reason").
// The log lines stay as they are; a front end that can show more (the command line, on
// standard error) adds this detail, which they leave out. Kept per thread: the thread that ran
// the operation reads it.

void ClearFailureReason();
void SetFailureReason(const std::string& path, const std::string& reason);
// The reason is the system's text for the error number.
void SetFailureError(const std::string& path, int error);
// Empty when nothing failed since the last clear.
const std::string& FailureReason();
