#pragma once

#include "ByteBuffer.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// A texture reference is a signed 32-bit little-endian length followed by that many path
// bytes. It is found by the extension inside the path, not by parsing the model.

inline constexpr std::array<std::string_view, 5> kTextureExtensions{".dds", ".tga", ".png", ".bmp",
                                                                    ".jpg"};
inline constexpr int32_t kMaxTexturePathLength = 2048;

// Scanner results below 0; 0 to 2048 is the length of a found reference.
inline constexpr int32_t ScanEnd = -1;
inline constexpr int32_t ScanCancelled = -2;

// Printable ASCII except ? " < > / *.
bool IsPathChar(uint8_t byte);

// The first position from pos on where one of the extensions stands with at least one byte
// after it, or the buffer's length. Equivalent to testing every position in turn, but skips
// ahead to the candidate dots.
uint32_t FindTextureExtension(const CByteBuffer& buffer, uint32_t pos);

// From an extension hit at pos, walks back over path characters to the length field in front
// of the path. Returns the length with pos at the field, or ScanEnd when the field is invalid.
int32_t LocateLengthField(uint32_t& pos, const CByteBuffer& buffer);

// Reads the length bytes that follow the field at offset; false, with the bytes read so far
// in path, when the string runs past the end of the buffer.
bool ReadTexturePath(uint32_t offset, int32_t length, const CByteBuffer& buffer, std::string& path);
