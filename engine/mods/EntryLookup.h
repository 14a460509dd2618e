#pragma once

#include <string>
#include <string_view>

// Names as Windows finds them, where the manager and the game run: without regard to ASCII
// case. A Linux folder may hold names that differ only in case; the exact one wins, else the
// first in byte order.

// The path of folder's entry name, or of the entry whose name differs from it only in case;
// empty when there is neither. An empty folder is the root.
std::string FindEntry(const std::string& folder, std::string_view name);

// base joined with the components of relative ('/' or '\' between them), each found as
// FindEntry finds it. From the first component that is not there on, the rest is joined as
// written, so that the path still names what was asked for.
std::string ResolveIgnoringCase(const std::string& base, std::string_view relative);
