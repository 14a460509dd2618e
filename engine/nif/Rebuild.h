#pragma once

#include "ByteBuffer.h"
#include "Failure.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/uio.h>
#include <vector>

// The one rebuild of a file with new texture paths, whatever gives them (the rules, a table of
// explicit paths): the file as pieces to be written in turn, spans of the file read and, between
// them, the new references and the header fields written anew.

// A part of a rebuilt file: size bytes at offset in the input, or in the new references.
struct RewritePiece {
    bool fromInput;
    uint32_t offset;
    uint32_t size;
};

// The pieces as the system's write calls take them, over the buffers they point into.
std::vector<iovec> PieceVectors(const std::vector<RewritePiece>& pieces, const CByteBuffer& input,
                                const CByteBuffer& references);

// The pieces put together into output; false when output cannot hold them.
bool GatherPieces(const std::vector<RewritePiece>& pieces, const CByteBuffer& input,
                  const CByteBuffer& references, CByteBuffer& output);

// The largest file the tool reads, so the largest a rebuild may give: a file's length is held
// in 32 bits.
inline constexpr uint64_t kMaxRebuiltSize = UINT32_MAX;

// One reference as the rebuild takes it.
struct RebuildReference {
    uint32_t offset = 0;      // its length field, in the input
    uint32_t oldLength = 0;   // the length of its string there
    std::string_view newPath; // what goes in its place; held by the source until its next Next
};

// Where a rebuild takes its references and their new paths from, in file order.
class IReferenceSource {
public:
    enum class Step {
        Found,   // the next reference is in hand
        End,     // none is left: the rest of the input is copied as it is
        Stopped, // a report made while looking for it answered false
        Invalid  // the next reference does not lie in the input after the one before
    };
    // The next reference, whose length field lies at from (the end of the one before, or 0)
    // or after it.
    virtual Step Next(uint32_t from, RebuildReference& reference) = 0;
    // The reference goes into the rebuilt file: the source logs its change and reports how far
    // the rebuild got; false when the report answered false.
    virtual bool Accept(const RebuildReference& reference) = 0;

protected:
    ~IReferenceSource() = default;
};

enum class RebuildEnd {
    Complete,      // every reference taken, and the rest of the input after them
    SearchStopped, // the source stopped while looking: the pieces as far as they got
    Stopped,       // the source stopped after a reference: the pieces are abandoned
    InvalidEntry,  // the source's next reference does not lie in the input
    HeaderRefused, // a length change that the file's header cannot be kept valid for
    TooLarge,      // the rebuilt file would be larger than the size limit
    OutOfMemory    // the new references could not be held
};

struct RebuildResult {
    RebuildEnd end = RebuildEnd::Complete;
    std::string problem; // why, for HeaderRefused and TooLarge, in the log's words
};

// Rebuilds input with the source's references as pieces; the new references' bytes and those
// of the header fields written anew go to references, emptied first. In a file whose header
// has a block-size table or a string table, the fields that depend on the changed lengths are
// written anew. A rebuilt file larger than sizeLimit is refused.
RebuildResult RebuildPieces(const CByteBuffer& input, IReferenceSource& source,
                            CByteBuffer& references, std::vector<RewritePiece>& pieces,
                            uint64_t sizeLimit = kMaxRebuiltSize);

// Logs why a rebuild of the file at path failed, and returns that failure with the reason a
// front end may show besides the line (none for an invalid entry, whose line says it all). A
// rebuild that completed or stopped logs nothing and gives no failure.
Failure LogRebuildFailure(const std::string& path, const RebuildResult& result);
