#pragma once

#include "ByteBuffer.h"
#include "FileProgress.h"
#include "TextureRef.h"
#include "TextureScanner.h"

#include <cstdint>
#include <vector>

// The walk over a whole buffer that the listing and the rule rebuild make: each reference in
// turn, resumed just past the string of the one before.

// The walk reports its position once per this many bytes stepped.
inline constexpr uint32_t kTickInterval = 262144;

// Finds the next texture reference from pos on. Returns its length with pos at its length
// field, ScanEnd or ScanCancelled (a tick that progress answered false). A reported field never
// lies before pos and its string always reaches past the extension that led to it, so a walk
// that resumes after the string always moves forward. The ticks fall where a walk stepping one
// byte at a time from pos would step onto a multiple of kTickInterval.
int32_t FindNextTexture(uint32_t& pos, const CByteBuffer& buffer, const CFileProgress& progress);

// How a scan of a whole buffer for its texture references ended.
enum class TextureScanEnd {
    // No extension is left after the last reference; also a stop at one of the walk's ticks,
    // which the caller's next report sees again.
    Complete,
    InvalidField, // at an extension whose length field is not valid: the rest is not searched
    PastEnd,      // at a reference whose string runs past the end of the buffer
    Cancelled     // a progress report after a reference answered false
};

// Appends every reference of buffer to table in file order, each with the block of the file's
// header it lies in, reporting the position after each. stop receives the offset where the
// walk ended (the length field of a string past the end, or where the search went on).
TextureScanEnd ScanTextures(const CByteBuffer& buffer, std::vector<TextureRef>& table,
                            uint32_t& stop, const CFileProgress& progress);
