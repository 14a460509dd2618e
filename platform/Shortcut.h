#pragma once

#include <string>

namespace platform {

// The target stored in a shortcut, as bytes: the target of a symbolic link (a relative one
// taken relative to the link's folder; a link to a link is not followed further), or the local
// file that a desktop entry (*.desktop) of type Link names with a file:// URL. Empty when path
// is no shortcut, or its target cannot be read.
std::string ResolveShortcut(const std::string& path);

// The local path of a file:// URL with its percent escapes decoded ("file:///a%20b" is
// "/a b"); the host must be empty or "localhost". Empty for any other URL, and for one whose
// escapes are damaged or decode to a zero byte.
std::string LocalPathOfFileUrl(const std::string& url);

} // namespace platform
