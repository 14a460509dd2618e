#pragma once

#include "ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the whole file into buffer. Failures are logged: a file that cannot be opened, one
// that is empty, not a regular file, larger than 32 bits can count, or cannot be read in full.
bool ReadWholeFile(const std::string& path, CByteBuffer& buffer);

// Writes the buffer's bytes as the whole content of path. The bytes go to a temporary file
// beside the destination, which replaces it only once everything was written and closed
// without error, so a failed write never destroys the previous content, also when the
// destination is the file that was read.
bool WriteWholeFile(const std::string& path, const CByteBuffer& buffer);

enum class FileReplaceResult {
    Replaced,
    CannotOpen, // the destination or a temporary file beside it cannot be created
    CannotWrite // writing, closing or the final rename failed; the destination is unchanged
};

// Replaces the content of path with size bytes, as WriteWholeFile does, without logging.
FileReplaceResult ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size);
