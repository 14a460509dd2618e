#pragma once

#include "ByteBuffer.h"
#include "Failure.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>

// Which file a path leads to: a link and the file it names, or two hard links, are the same.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file a status describes.
inline FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// The identity of the file path leads to, through links; false when there is none.
bool IdentifyFile(const std::string& path, FileIdentity& identity);

// Reads the whole file into buffer. False, with failure saying why, for a file that cannot be
// opened (Step::Open), one that is empty, not a regular file, larger than 32 bits can count or
// cannot be read in full (Step::Read), and a file the memory cannot hold (Step::Memory).
bool ReadWholeFile(const std::string& path, CByteBuffer& buffer, Failure& failure);

// The line a run logs for a failure of the reads and writes of this file: "Could not open
// file", "Faild to read file", "could not open output file", "could write output file" or the
// memory's line, by the failure's step; nothing for another step, whose line is the caller's.
void LogFileFailure(const Failure& failure);

class CSignalHold;

// Writes the buffer's bytes as the whole content of path, as ReplaceFileContents does. False,
// with failure saying why (Step::Create or Step::Write). written, when given, receives the
// identity of the file written; hold, when given, is taken before the file takes its name and
// left held, so that the caller's log line comes before any stop signal.
bool WriteWholeFile(const std::string& path, const CByteBuffer& buffer, Failure& failure,
                    FileIdentity* written = nullptr, CSignalHold* hold = nullptr);
// The same with the bytes given as pieces, written in turn without being put together.
bool WriteWholeFile(const std::string& path, const iovec* pieces, size_t count, Failure& failure,
                    FileIdentity* written = nullptr, CSignalHold* hold = nullptr);

enum class FileReplaceResult {
    Replaced,
    CannotOpen,  // the destination or a temporary file beside it cannot be created
    CannotWrite, // writing, closing or the final rename failed; the destination is unchanged
    Exists       // CreateFileContents: the name is taken, and left as it is
};

enum class TemporaryFile {
    UnnamedWherePossible, // an unnamed file where the file system has them, else a named one
    Named                 // always a named one, as on file systems without unnamed files
};

// Replaces the content of path with size bytes. The bytes go to a temporary
// file in the destination's folder, which takes the destination's name only once every byte is
// written, so a failed or stopped write never destroys the previous content, also when the
// destination is the file that was read. Where the file system allows it the temporary file has
// no name while it is written, so that not even a killed process leaves anything behind.
// A link is written through to the last file of its chain. A replaced file keeps its permission
// bits (never the set-user-id, set-group-id and sticky bits) and, where the writer may set them,
// its owner and group; a new file gets the usual mode under the umask.
//
// A temporary file is locked by its writer for as long as the writer lives; the first write of
// a process into a folder takes away the temporary names there whose writer is gone (killed).
// failure, when given, receives why it failed.
FileReplaceResult ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size,
                                      FileIdentity* written = nullptr,
                                      TemporaryFile temporary = TemporaryFile::UnnamedWherePossible,
                                      Failure* failure = nullptr);
FileReplaceResult ReplaceFileContents(const std::string& path, const iovec* pieces, size_t count,
                                      FileIdentity* written, TemporaryFile temporary,
                                      CSignalHold* hold = nullptr, Failure* failure = nullptr);

// Writes size bytes as a new file at path, as ReplaceFileContents writes, but gives it the name
// only where nothing has that name, not even a link (never followed): Exists when something
// has it, also when it appeared while the file was written. The file is never renamed over a
// name; a failed write leaves nothing behind. failure receives why it failed.
FileReplaceResult CreateFileContents(const std::string& path, const uint8_t* data, size_t size,
                                     Failure& failure,
                                     TemporaryFile temporary = TemporaryFile::UnnamedWherePossible);

// Takes away, once per folder until the next forgetting, the temporary names in the folder
// open as folder whose writer is gone. Every writer into a folder calls it before its first
// write there.
void PrepareFolderForWrites(int folder);
// Each folder batch begins anew: a folder removed since and another made in its place (which
// may get its number) is swept again.
void ForgetSweptFolders();

// Removes the name of a replacement's named temporary file while it has one, if it still leads
// to that file. Async-signal-safe: a process that ends from a signal handler calls it first.
// (The name an unnamed file gets for an instant before it is renamed over the destination
// exists only while the stop signals wait.)
void RemovePendingTemporaryFile();
