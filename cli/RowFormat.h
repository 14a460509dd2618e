#pragma once

#include "TextureRef.h"

#include <cstddef>
#include <cstdio>
#include <string_view>

// How the rows of list and check show paths and names.

// A path or a name in a plain row: its bytes as they are, except that a control byte (below
// 0x20, and 0x7F) shows as \xHH, HH its value in upper-case hexadecimal, so that it never breaks
// the row, and a backslash that would read as the start of such an escape (one followed by x and
// two of 0-9 and A-F) shows as \x5C. So every \xHH in a row stands for the byte HH and every other
// byte for itself, and no two names show alike; ordinary paths (textures\x.dds) show unchanged.
void PrintPlainField(std::FILE* out, std::string_view bytes);

// Text as a JSON string's contents: the bytes taken as Latin-1 characters, so that every byte
// comes back unchanged; everything outside printable ASCII is escaped.
void PrintJsonBytes(std::FILE* out, std::string_view bytes);

// A reference's "index", "offset" and "path" members of a JSON object, without the braces.
void PrintJsonReferenceFields(std::FILE* out, size_t index, const TextureRef& ref);
