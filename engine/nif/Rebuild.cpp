/*
 * Turns an input and a source of references into an ordered list of pieces, and a list of pieces
 * into write vectors or one buffer. RebuildPieces takes references one at a time, adding the
 * untouched span before each and then its new bytes. Once the last is in, it has the header fields
 * that depend on the lengths spliced over the output. Pieces hold offsets, not pointers, so they
 * stay good while the references buffer grows; PieceVectors takes addresses and so belongs after
 * the last append.
 */
#include "Rebuild.h"

#include "FileIo.h"
#include "HeaderTables.h"
#include "Log.h"
#include "ShownName.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

// A span of the input as a piece; an empty one adds nothing.
void AddSpan(std::vector<RewritePiece>& pieces, uint32_t from, uint32_t to) {
    if (to > from) {
        pieces.push_back({true, from, to - from});
    }
}

// A new reference as a piece: the path's byte count as a 32-bit little-endian field, then its
// bytes, appended to references.
bool AddReference(std::vector<RewritePiece>& pieces, CByteBuffer& references,
                  std::string_view path) {
    // The bound keeps the cast below exact and leaves room for the length field, so one record's
    // size still fits 32 bits.
    if (path.size() > UINT32_MAX - 4) {
        return false;
    }
    const uint32_t start = references.GetLength();
    const auto length = static_cast<uint32_t>(path.size());
    if (!references.AppendLe32(length) || !references.Append(path.data(), length)) {
        return false;
    }
    pieces.push_back({false, start, references.GetLength() - start});
    return true;
}

// Lets the pieces give each patched field's new bytes, held in references, in place of the
// four bytes the field covers in the output they make up.
bool ApplyPatches(std::vector<RewritePiece>& pieces, CByteBuffer& references,
                  const std::vector<NifFieldPatch>& patches) {
    // Patch offsets count bytes of the rebuilt output, not of the input, and the single pass
    // relies on them being in ascending order. With one input piece of 100 bytes and a patch at
    // 40, the result is input 0 to 39, the four new bytes, then input 44 to 99.
    if (patches.empty()) {
        return true;
    }
    std::vector<RewritePiece> patched;
    // A patch adds at most two pieces: its own, and the second half of the piece it splits.
    patched.reserve(pieces.size() + 2 * patches.size());
    size_t next = 0;
    uint64_t covered = 0; // the output up to here is given by a patch already
    uint64_t at = 0;      // the output offset of the piece in hand
    for (const RewritePiece& piece : pieces) {
        const uint64_t end = at + piece.size;
        uint64_t from = at;
        while (from < end) {
            // A patched field may run over the end of one piece into the next. Since covered
            // outlives the piece, the bytes the patch already gave are skipped at the start of the
            // next one too, and the output keeps its size.
            if (from < covered) {
                from = std::min(end, covered);
                continue;
            }
            // Copy up to the next patch or the end of the piece, whichever comes first; when the
            // patch starts right here nothing is copied and its bytes go in below.
            const uint64_t until =
                next < patches.size() ? std::min<uint64_t>(end, patches[next].offset) : end;
            if (until > from) {
                patched.push_back({piece.fromInput, piece.offset + static_cast<uint32_t>(from - at),
                                   static_cast<uint32_t>(until - from)});
                from = until;
                continue;
            }
            const uint32_t start = references.GetLength();
            if (!references.AppendLe32(patches[next].value)) {
                return false;
            }
            patched.push_back({false, start, 4});
            covered = static_cast<uint64_t>(patches[next].offset) + 4;
            ++next;
        }
        at = end;
    }
    pieces.swap(patched);
    return true;
}

} // namespace

// The vectors point straight into the two buffers, so neither may be resized or freed until the
// write is over.
std::vector<iovec> PieceVectors(const std::vector<RewritePiece>& pieces, const CByteBuffer& input,
                                const CByteBuffer& references) {
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const RewritePiece& piece : pieces) {
        const uint8_t* from = (piece.fromInput ? input : references).GetData() + piece.offset;
        // iovec has no const form; the cast is sound as long as the vectors are only written from,
        // never read into.
        vectors.push_back({const_cast<uint8_t*>(from), piece.size});
    }
    return vectors;
}

bool GatherPieces(const std::vector<RewritePiece>& pieces, const CByteBuffer& input,
                  const CByteBuffer& references, CByteBuffer& output) {
    // The sum is kept in 64 bits so that a total over the 32-bit limit is seen before it is
    // narrowed. output must be a buffer other than input and references, as it is resized before
    // they are copied from.
    uint64_t size = 0;
    for (const RewritePiece& piece : pieces) {
        size += piece.size;
    }
    if (size > UINT32_MAX || !output.Resize(static_cast<uint32_t>(size))) {
        return false;
    }
    uint8_t* to = output.GetData();
    for (const RewritePiece& piece : pieces) {
        std::memcpy(to, (piece.fromInput ? input : references).GetData() + piece.offset,
                    piece.size);
        to += piece.size;
    }
    return true;
}

RebuildResult RebuildPieces(const CByteBuffer& input, IReferenceSource& source,
                            CByteBuffer& references, std::vector<RewritePiece>& pieces,
                            uint64_t sizeLimit) {
    pieces.clear();
    if (!references.Resize(0)) {
        return {RebuildEnd::OutOfMemory, ""};
    }
    const uint32_t length = input.GetLength();
    CHeaderTables tables(std::span<const uint8_t>(input.GetData(), length));
    uint32_t copyStart = 0;
    int64_t growth = 0;
    RebuildReference reference;
    IReferenceSource::Step step = IReferenceSource::Step::End;
    while ((step = source.Next(copyStart, reference)) == IReferenceSource::Step::Found) {
        // Worked out in 64 bits, so a large length cannot wrap and pass the check below. A
        // reference at 100 with an old length of 20 ends at 124, and the next one may start at 124
        // but not before.
        const uint64_t end = static_cast<uint64_t>(reference.offset) + 4 + reference.oldLength;
        // Nothing is copied from outside the input or twice.
        if (reference.offset < copyStart || end > length) {
            return {RebuildEnd::InvalidEntry, ""};
        }
        // The header is asked before Accept, so a length change it refuses is never logged as
        // made.
        if (!tables.Note(reference.offset, reference.oldLength, reference.newPath.size())) {
            return {RebuildEnd::HeaderRefused, tables.Problem()};
        }
        if (!source.Accept(reference)) {
            return {RebuildEnd::Stopped, ""};
        }
        // The span stops at the old length field, and copyStart then moves past the old string;
        // that is how both drop out of the output.
        AddSpan(pieces, copyStart, reference.offset);
        if (!AddReference(pieces, references, reference.newPath)) {
            return {RebuildEnd::OutOfMemory, ""};
        }
        // Signed, since a shorter path shrinks the file: 20 bytes replaced by 12 count as -8.
        growth += static_cast<int64_t>(reference.newPath.size()) -
                  static_cast<int64_t>(reference.oldLength);
        copyStart = static_cast<uint32_t>(end);
    }
    // The pieces end here at the last reference taken: the rest of the input is not added and no
    // header field is patched.
    if (step == IReferenceSource::Step::Stopped) {
        return {RebuildEnd::SearchStopped, ""};
    }
    if (step == IReferenceSource::Step::Invalid) {
        return {RebuildEnd::InvalidEntry, ""};
    }
    AddSpan(pieces, copyStart, length);
    // A file the tool could not read again is not written at all.
    const auto size = static_cast<uint64_t>(length + growth);
    if (size > sizeLimit) {
        return {RebuildEnd::TooLarge, "the rewritten file would be " + std::to_string(size) +
                                          " bytes, larger than the " + std::to_string(sizeLimit) +
                                          " bytes that can be read"};
    }
    // Asked for only now, when every length change has been noted. Each patch replaces four bytes
    // with four, so the size checked above still holds afterwards.
    std::vector<NifFieldPatch> patches;
    if (!tables.Patches(patches)) {
        return {RebuildEnd::HeaderRefused, tables.Problem()};
    }
    if (!ApplyPatches(pieces, references, patches)) {
        return {RebuildEnd::OutOfMemory, ""};
    }
    return {};
}

Failure LogRebuildFailure(const std::string& path, const RebuildResult& result) {
    switch (result.end) {
    case RebuildEnd::InvalidEntry:
        LogPrintf("Fatal error: Invalid texture offset in file \"%s\"!\n", ShownName(path).c_str());
        return {};
    case RebuildEnd::HeaderRefused:
        LogPrintf("Fatal error: the header of \"%s\" cannot be kept valid!\n",
                  ShownName(path).c_str());
        return Failure::Because(path, result.problem);
    case RebuildEnd::TooLarge:
        LogPrintf("Fatal error: rewriting \"%s\" would make it too large!\n",
                  ShownName(path).c_str());
        return Failure::Because(path, result.problem);
    case RebuildEnd::OutOfMemory: {
        Failure failure = Failure::OutOfMemory(path);
        LogFileFailure(failure);
        return failure;
    }
    // These ends are not failures. They are listed instead of left to a default, so that compiler
    // warnings can point out an end added later.
    case RebuildEnd::Complete:
    case RebuildEnd::SearchStopped:
    case RebuildEnd::Stopped:
        break;
    }
    return {};
}
