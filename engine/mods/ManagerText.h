#pragma once

#include "Failure.h"

#include <string>

// Reads a whole text file the manager keeps (an INI, a mod list) into text. Fails, without
// logging, for a file that cannot be opened or read, one that is no regular file (a pipe would
// never end), and one larger than any such file is (16 MiB). failure.error is the system's
// number where there is one: ENOENT for a file that does not exist.
bool ReadManagerText(const std::string& path, std::string& text, Failure& failure);
