#pragma once

#include "ByteBuffer.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

// Which file a path leads to: a link and the file it names, or two hard links, are the same.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file path leads to, through links; false when there is none.
bool IdentifyFile(const std::string& path, FileIdentity& identity);

// Reads the whole file into buffer. Failures are logged: a file that cannot be opened, one
// that is empty, not a regular file, larger than 32 bits can count, or cannot be read in full,
// and a file the memory cannot hold.
bool ReadWholeFile(const std::string& path, CByteBuffer& buffer);

// Logs that the memory could not hold what the file at path needs.
void LogOutOfMemory(const std::string& path);

// Writes the buffer's bytes as the whole content of path, as ReplaceFileContents does, and logs
// a failure. written, when given, receives the identity of the file written.
bool WriteWholeFile(const std::string& path, const CByteBuffer& buffer,
                    FileIdentity* written = nullptr);

enum class FileReplaceResult {
    Replaced,
    CannotOpen, // the destination or a temporary file beside it cannot be created
    CannotWrite // writing, closing or the final rename failed; the destination is unchanged
};

enum class TemporaryFile {
    UnnamedWherePossible, // an unnamed file where the file system has them, else a named one
    Named                 // always a named one, as on file systems without unnamed files
};

// Replaces the content of path with size bytes, without logging. The bytes go to a temporary
// file in the destination's folder, which takes the destination's name only once every byte is
// written, so a failed or stopped write never destroys the previous content, also when the
// destination is the file that was read. Where the file system allows it the temporary file has
// no name while it is written, so that not even a killed process leaves anything behind.
// A link is written through to the last file of its chain. A replaced file keeps its permission
// bits (never the set-user-id, set-group-id and sticky bits) and, where the writer may set them,
// its owner and group; a new file gets the usual mode under the umask.
FileReplaceResult
ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size,
                    FileIdentity* written = nullptr,
                    TemporaryFile temporary = TemporaryFile::UnnamedWherePossible);

// Removes the name of a replacement's temporary file while it has one (a named temporary file,
// or for an instant the name given to a complete unnamed one before it is renamed over the
// destination). Async-signal-safe: a process that ends from a signal handler calls it first.
void RemovePendingTemporaryFile();
