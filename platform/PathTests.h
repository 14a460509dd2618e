#pragma once

#include <string>

namespace platform {

// True when path names a regular file (through any symbolic links) that can be opened for
// reading. A folder, a pipe, a socket or a device is no model file and gives false; none of
// them is opened, so the test never blocks and never disturbs a process at the other end.
bool FileExists(const std::string& path);

} // namespace platform
