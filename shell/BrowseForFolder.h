#pragma once

#include <cstdint>

class QWidget;

// Runs the folder picker modally over owner, titled title, with initialFolder (or, when it
// is null or empty, the current directory) preselected. Only an existing folder that is not
// a symbolic link can be chosen. On a choice, buffer is zero-filled over size bytes and
// receives at most size - 1 bytes of the path; the result is then true. A cancel gives false
// and an empty buffer; a null buffer or a size below 260 gives false at once, the buffer
// untouched.
bool BrowseForFolder(QWidget* owner, const char* initialFolder, char* buffer, uint32_t size,
                     const char* title);
