#pragma once

#include "ByteBuffer.h"
#include "TextureRef.h"

#include <vector>

// A second, wider scan for the texture check: every length-prefixed string that ends in a
// texture extension in any ASCII case, holds no zero byte, and whose signed 32-bit
// little-endian length field, right in front of it, gives exactly its length (1 to 2048). So it
// also sees the paths the strict scan cannot: a '/', an upper-case extension, control bytes
// such as an exporter's CR/LF, bytes from 0x80 up. A length field that is not valid is passed
// over; the scan goes on to the next candidate and never ends early. The strings come in file
// order, none overlapping another, each with the offset of its length field; nothing is read
// outside the buffer.
std::vector<TextureRef> WideScanTextures(const CByteBuffer& buffer);
