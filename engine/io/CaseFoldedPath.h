#pragma once

#include <string>

// The path that names a file under root as the game finds it, without regard to ASCII case.
// path is root joined with a relative path ('/' between the parts). Folder by folder, each part
// of the relative path becomes the entry of the folder reached so far whose name equals it
// without regard to ASCII case, spelled as the folder spells it: the one spelled exactly so
// when there are several, else the first in byte order, and a folder for every part but the
// last. From the first part that no entry matches on, the parts stay as given, so a new file
// goes into the folders that exist, as they are spelled. A path that does not begin with root
// comes back unchanged.
std::string CaseFoldedPath(const std::string& root, const std::string& path);
