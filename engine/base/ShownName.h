#pragma once

#include <string>
#include <string_view>

// A file, folder or archive name as a log line, standard output or standard error shows it:
// every control byte (below 0x20, and 0x7F) as \xHH, so that a name can neither end a line,
// forge the next one nor move a terminal's cursor. Other bytes stay as they are.
std::string ShownName(std::string_view name);
