#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/uio.h>

// The system calls the whole-file reads and writes are made of, each complete or failed.

// Reads exactly size bytes; false at an error (errno set) or an early end (errno 0).
bool ReadFully(int fd, uint8_t* data, size_t size);
// The same from offset on, without moving the file position: threads may share the file.
bool ReadFullyAt(int fd, uint8_t* data, size_t size, uint64_t offset);

// Writes exactly size bytes; false with errno set.
bool WriteFully(int fd, const uint8_t* data, size_t size);

// Writes every byte of the count pieces in order, with as few calls as the system allows;
// the pieces are used up on the way. False with errno set.
bool WriteVectorFully(int fd, iovec* pieces, size_t count);

// Gives the unnamed file (O_TMPFILE) open as fd the name name in the folder open as folder.
// False with errno set; EEXIST when the name is taken.
bool LinkUnnamedFile(int fd, int folder, const std::string& name);
