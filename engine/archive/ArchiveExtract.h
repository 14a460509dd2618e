#pragma once

#include "Failure.h"

#include <string>

// Writes the file name of the archive (names compared as the game compares them) to
// destination through the engine's safe writing, creating missing folders on the way, and never
// over an existing entry: a model in an archive becomes a loose file that can be rewritten in
// place. The new file takes its name only where none exists, so that a file or a link that
// appears at destination while the file is unpacked and written is left as it is. False when
// the archive cannot be read, has no such file or the file cannot be unpacked, when
// destination exists already, or when writing fails; the failure is logged and given in
// failure, when given, and the folders made for it are removed again.
bool ExtractArchivedFile(const std::string& archive, const std::string& name,
                         const std::string& destination, Failure* failure = nullptr);

// Where an archived file goes as a loose file: its name under dataDir, with '/' for '\'.
// Empty for a name that would lead elsewhere (an empty, "." or ".." part, a leading separator,
// a drive): an archive's names come from whoever made it.
std::string LoosePathOf(const std::string& dataDir, const std::string& name);
// The same name relative to the Data folder, parts joined with '/'; empty where LoosePathOf is.
std::string LooseRelativeOf(const std::string& name);
