#pragma once

#include "ByteBuffer.h"
#include "TextureRef.h"

#include <cstddef>
#include <vector>

// A texture path of a model as the check and "list --all" see it.
struct ScannedTexture {
    size_t index = 0;  // the strict scan's number for its paths; the wide scan's own paths are
                       // numbered on after the strict scan's last, in file order
    TextureRef ref;    // its path and the offset of its length field
    bool wide = false; // only the wide scan found it
};

// The strict scan's paths (in file order, as listed) together with the paths only the wide scan
// finds in buffer, all in file order. A wide string that overlaps a strict path is that path
// seen again and is left out.
std::vector<ScannedTexture> MergeWideScan(std::vector<TextureRef> strict,
                                          const CByteBuffer& buffer);
