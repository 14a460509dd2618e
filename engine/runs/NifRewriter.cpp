#include "NifRewriter.h"

#include "ByteOrder.h"
#include "FileIo.h"
#include "FolderBatch.h"
#include "Log.h"
#include "NifHeader.h"
#include "ShownName.h"
#include "TextureScanner.h"

#include <algorithm>
#include <new>
#include <thread>

namespace {

// The scanner reports its position once per this many bytes stepped.
constexpr uint32_t kTickInterval = 262144;

// Appends a reference: the path's byte count as a 32-bit little-endian field, then its bytes.
bool AppendReference(CByteBuffer& output, const std::string& path) {
    if (path.size() > UINT32_MAX - 4) {
        return false;
    }
    const auto length = static_cast<uint32_t>(path.size());
    return output.AppendLe32(length) && output.Append(path.data(), length);
}

bool AppendSpan(CByteBuffer& output, const CByteBuffer& input, uint64_t from, uint64_t to) {
    return output.Append(input.GetData() + from, static_cast<uint32_t>(to - from));
}

// Keeps the tables of one file's header true while its references are rewritten one by one.
class CHeaderTables {
public:
    explicit CHeaderTables(const CByteBuffer& input)
        : m_header(ReadNifHeader(input.GetData(), input.GetLength())) {}

    // Notes that the reference whose length field is at offset goes from oldLength to
    // newLength bytes; false, with Problem() saying why, when the file cannot stay valid.
    bool Note(uint32_t offset, int32_t oldLength, size_t newLength) {
        if (newLength == static_cast<size_t>(oldLength) ||
            m_header.state == NifHeader::State::NoTables) {
            return true;
        }
        if (m_header.state == NifHeader::State::Unkeepable) {
            m_problem = m_header.problem;
            return false;
        }
        const NifPlace place = LocateInNif(m_header, offset, 4 + static_cast<uint64_t>(oldLength));
        switch (place.kind) {
        case NifPlace::Kind::HeaderString:
            if (m_stringLengths.empty()) {
                for (const NifString& entry : m_header.strings) {
                    m_stringLengths.push_back(entry.length);
                }
            }
            m_stringLengths[place.index] = newLength;
            return true;
        case NifPlace::Kind::Block:
            m_blockGrowth.resize(m_header.blockSizes.size());
            m_blockGrowth[place.index] +=
                static_cast<int64_t>(newLength) - static_cast<int64_t>(oldLength);
            return true;
        case NifPlace::Kind::AfterHeader:
            return true;
        case NifPlace::Kind::Elsewhere:
            break;
        }
        m_problem = "the texture path at offset " + std::to_string(offset) +
                    " does not lie wholly inside one block or the header's string table";
        return false;
    }

    // The fields the noted changes alter, in file order; false, with Problem() saying why,
    // when a block would outgrow its size field.
    bool Patches(std::vector<NifFieldPatch>& patches) {
        for (size_t i = 0; i < m_blockGrowth.size(); ++i) {
            if (m_blockGrowth[i] == 0) {
                continue;
            }
            const int64_t size = m_header.blockSizes[i] + m_blockGrowth[i];
            if (size > UINT32_MAX) {
                m_problem = "block " + std::to_string(i) + " would outgrow its size field";
                return false;
            }
            patches.push_back({m_header.blockSizesOffset + 4 * static_cast<uint32_t>(i),
                               static_cast<uint32_t>(size)});
        }
        if (!m_stringLengths.empty()) {
            // Never lowered: a stale value that is too high does no harm.
            const size_t longest =
                std::max<size_t>(m_header.maxStringLength,
                                 *std::max_element(m_stringLengths.begin(), m_stringLengths.end()));
            if (longest > UINT32_MAX) {
                m_problem = "a string of the header's table would outgrow its length field";
                return false;
            }
            if (longest != m_header.maxStringLength) {
                patches.push_back({m_header.maxStringLengthOffset, static_cast<uint32_t>(longest)});
            }
        }
        std::sort(
            patches.begin(), patches.end(),
            [](const NifFieldPatch& a, const NifFieldPatch& b) { return a.offset < b.offset; });
        return true;
    }

    const std::string& Problem() const { return m_problem; }

private:
    NifHeader m_header;
    std::vector<int64_t> m_blockGrowth;  // per block, once a reference in a block changed length
    std::vector<size_t> m_stringLengths; // the table's lengths, once one of them changed
    std::string m_problem;
};

// A span of the input as a piece; an empty one adds nothing.
bool AddSpan(std::vector<RewritePiece>& pieces, uint64_t from, uint64_t to) {
    if (to > from) {
        pieces.push_back({true, static_cast<uint32_t>(from), static_cast<uint32_t>(to - from)});
    }
    return true;
}

// A new reference, its bytes appended to references, as a piece.
bool AddReference(std::vector<RewritePiece>& pieces, CByteBuffer& references,
                  const std::string& path) {
    const uint32_t start = references.GetLength();
    if (!AppendReference(references, path)) {
        return false;
    }
    pieces.push_back({false, start, references.GetLength() - start});
    return true;
}

void ApplyPatches(CByteBuffer& output, const std::vector<NifFieldPatch>& patches) {
    for (const NifFieldPatch& patch : patches) {
        StoreLe32(output.GetData() + patch.offset, patch.value);
    }
}

// Lets the pieces give each patched field's new bytes, held in references, in place of the
// four bytes the field covers in the output they make up.
bool ApplyPatches(std::vector<RewritePiece>& pieces, CByteBuffer& references,
                  const std::vector<NifFieldPatch>& patches) {
    if (patches.empty()) {
        return true;
    }
    std::vector<RewritePiece> patched;
    patched.reserve(pieces.size() + 2 * patches.size());
    size_t next = 0;
    uint64_t covered = 0; // the output up to here is given by a patch already
    uint64_t at = 0;      // the output offset of the piece in hand
    for (const RewritePiece& piece : pieces) {
        const uint64_t end = at + piece.size;
        uint64_t from = at;
        while (from < end) {
            if (from < covered) {
                from = std::min(end, covered);
                continue;
            }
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

Failure LogHeaderRefusal(const std::string& path, const std::string& problem) {
    LogPrintf("Fatal error: the header of \"%s\" cannot be kept valid!\n", ShownName(path).c_str());
    return Failure::Because(path, problem);
}

// Runs one operation, which leaves why it failed in why; memory that runs out inside it fails
// the operation for path. failure, when given, receives why.
template <typename Operation>
RunResult FailingOnMemory(const std::string& path, Failure& why, Failure* failure, Operation run) {
    why = {};
    RunResult result = RunFailed;
    try {
        result = run();
    } catch (const std::bad_alloc&) {
        why = Failure::OutOfMemory(path);
        LogFileFailure(why);
    }
    if (failure != nullptr) {
        *failure = why;
    }
    return result;
}

} // namespace

CNifRewriter::CNifRewriter(IProgressSink* progress) : m_pProgress(progress) {}

bool CNifRewriter::ReportProgress(int32_t current, int32_t total, float fraction) {
    return m_pProgress == nullptr || m_pProgress->OnProgress(current, total, fraction);
}

bool CNifRewriter::ReportPosition(uint64_t position, uint32_t length) {
    const double fraction =
        length > 1 ? static_cast<double>(position) / static_cast<double>(length - 1) : 1.0;
    return ReportProgress(m_current, m_total, static_cast<float>(fraction));
}

int32_t CNifRewriter::FindNextTexture(uint32_t& pos, const CByteBuffer& buffer) {
    const uint32_t length = buffer.GetLength();
    if (pos >= length) {
        return ScanEnd;
    }
    const uint32_t hit = FindTextureExtension(buffer, pos);
    // The ticks fall where a byte-by-byte walk from pos to the hit (or the end) would step
    // onto a multiple of the interval; the starting position itself never ticks.
    if (length >= kTickInterval) {
        for (uint64_t tick = (static_cast<uint64_t>(pos) / kTickInterval + 1) * kTickInterval;
             tick <= hit; tick += kTickInterval) {
            if (!ReportPosition(tick, length)) {
                return ScanCancelled;
            }
        }
    }
    if (hit >= length) {
        return ScanEnd;
    }
    uint32_t field = hit;
    const int32_t found = LocateLengthField(field, buffer);
    // A string that ends at or before the hit would send the walk back to the same hit, and a
    // field in front of pos lies inside the string before: either would go back.
    if (found < 0 || field < pos ||
        static_cast<uint64_t>(field) + 4 + static_cast<uint64_t>(found) <= hit) {
        return ScanEnd;
    }
    pos = field;
    return found;
}

CByteBuffer* CNifRewriter::RewriteBuffer(const CByteBuffer& input, CByteBuffer& output,
                                         const std::vector<ReplacementRule>& rules,
                                         RunResult& outcome) {
    outcome = RunDone;
    if (!output.Resize(0) || !output.Reserve(input.GetLength())) {
        outcome = RunFailed;
        return nullptr;
    }
    const auto span = [&](uint32_t from, uint32_t to) {
        return AppendSpan(output, input, from, to);
    };
    const auto reference = [&](const std::string& path) { return AppendReference(output, path); };
    if (!Rebuild(input, rules, outcome, span, reference)) {
        return nullptr;
    }
    ApplyPatches(output, m_patches);
    return &output;
}

bool CNifRewriter::RewritePieces(const CByteBuffer& input, CByteBuffer& references,
                                 std::vector<RewritePiece>& pieces,
                                 const std::vector<ReplacementRule>& rules, RunResult& outcome) {
    outcome = RunDone;
    pieces.clear();
    if (!references.Resize(0)) {
        outcome = RunFailed;
        return false;
    }
    const auto span = [&](uint32_t from, uint32_t to) { return AddSpan(pieces, from, to); };
    const auto reference = [&](const std::string& path) {
        return AddReference(pieces, references, path);
    };
    if (!Rebuild(input, rules, outcome, span, reference)) {
        return false;
    }
    if (!ApplyPatches(pieces, references, m_patches)) {
        outcome = RunFailed;
        return false;
    }
    return true;
}

template <typename Span, typename Reference>
bool CNifRewriter::Rebuild(const CByteBuffer& input, const std::vector<ReplacementRule>& rules,
                           RunResult& outcome, const Span& span, const Reference& reference) {
    const uint32_t length = input.GetLength();
    m_patches.clear();
    m_strHeaderProblem.clear();
    CHeaderTables tables(input);
    uint32_t copyStart = 0;
    uint32_t pos = 0;
    bool lineLogged = false;
    std::string oldPath;
    std::string newPath;
    std::string applied;
    int32_t found = ScanEnd;
    while ((found = FindNextTexture(pos, input)) >= 0) {
        if (!ReadTexturePath(pos, found, input, oldPath)) {
            // The string runs past the end: the scan ends here and the rest is kept as it is.
            found = ScanEnd;
            break;
        }
        const uint32_t next = pos + 4 + static_cast<uint32_t>(found);
        newPath = oldPath;
        bool matched = false;
        for (const ReplacementRule& rule : rules) {
            matched = ApplyRule(applied, newPath, rule) || matched;
            newPath.swap(applied);
        }
        if (!tables.Note(pos, found, newPath.size())) {
            m_strHeaderProblem = tables.Problem();
            outcome = RunFailed;
            return false;
        }
        if (matched) {
            outcome = RunChanged;
            if (!lineLogged) {
                LogPrintf("\n");
                lineLogged = true;
            }
            LogTexturePrintf("  %s => %s\n", oldPath.c_str(), newPath.c_str());
        }
        if (!span(copyStart, pos) || !reference(newPath)) {
            outcome = RunFailed;
            return false;
        }
        copyStart = pos = next;
        if (!ReportPosition(next, length)) {
            outcome = RunCancelled;
            return false;
        }
        if (m_referencePause.count() > 0) {
            std::this_thread::sleep_for(m_referencePause);
        }
    }
    if (found == ScanCancelled) {
        outcome = RunCancelled;
        return true;
    }
    if (!span(copyStart, length)) {
        outcome = RunFailed;
        return false;
    }
    if (!tables.Patches(m_patches)) {
        m_strHeaderProblem = tables.Problem();
        outcome = RunFailed;
        return false;
    }
    if (!ReportProgress(m_current, m_total, 1.0f)) {
        outcome = RunCancelled;
    }
    return true;
}

RunResult CNifRewriter::ProcessFile(const std::string& source, const std::string& destination,
                                    const std::vector<ReplacementRule>& rules, bool onlyModified,
                                    Failure* failure) {
    return FailingOnMemory(source, m_failure, failure, [&] {
        return ProcessFileInMemory(source, destination, rules, onlyModified);
    });
}

RunResult CNifRewriter::ProcessFileInMemory(const std::string& source,
                                            const std::string& destination,
                                            const std::vector<ReplacementRule>& rules,
                                            bool onlyModified) {
    if (!ReadWholeFile(source, m_input, m_failure)) {
        LogFileFailure(m_failure);
        return RunFailed;
    }
    // The file goes out in pieces from the input and the new references: no rebuilt copy.
    RunResult outcome = RunDone;
    std::vector<RewritePiece> pieces;
    RewritePieces(m_input, m_output, pieces, rules, outcome);
    if (outcome == RunFailed) {
        LogRebuildFailure(source, m_failure);
        return RunFailed;
    }
    if (outcome == RunCancelled || (outcome == RunDone && onlyModified)) {
        return outcome;
    }
    return WriteOutput(destination, pieces, m_input, m_output) ? outcome : RunFailed;
}

bool CNifRewriter::WriteOutput(const std::string& destination,
                               const std::vector<RewritePiece>& pieces, const CByteBuffer& input,
                               const CByteBuffer& references) {
    const std::vector<iovec> vectors = PieceVectors(pieces, input, references);
    if (!WriteWholeFile(destination, vectors.data(), vectors.size(), m_failure)) {
        LogFileFailure(m_failure);
        return false;
    }
    return true;
}

void CNifRewriter::LogRebuildFailure(const std::string& path, Failure& failure) const {
    if (HeaderRefused()) {
        failure = LogHeaderRefusal(path, m_strHeaderProblem);
    } else {
        // The rebuilt file does not fit in memory or in a 32-bit length.
        failure = Failure::OutOfMemory(path);
        LogFileFailure(failure);
    }
}

RunResult CNifRewriter::ProcessFolder(const std::string& sourceDir,
                                      const std::string& destinationDir,
                                      const std::vector<ReplacementRule>& rules,
                                      bool onlyModified) {
    BatchOptions options;
    options.onlyModified = onlyModified;
    options.referencePause = m_referencePause;
    return RunFolderBatch(sourceDir, destinationDir, rules, options, m_pProgress);
}

RunResult CNifRewriter::ReadForSingleRun(const std::string& path, CByteBuffer& buffer,
                                         const char* phaseLine) {
    LogPrintf("Reading file.\n");
    if (!ReportProgress(0, 1, 0.0f)) {
        return RunCancelled;
    }
    if (!ReadWholeFile(path, buffer, m_failure)) {
        LogFileFailure(m_failure);
        return RunFailed;
    }
    LogPrintf("%s", phaseLine);
    return ReportProgress(0, 1, 0.0f) ? RunDone : RunCancelled;
}

RunResult CNifRewriter::ListTextures(std::string path, std::vector<TextureRef>& table,
                                     Failure* failure) {
    return FailingOnMemory(path, m_failure, failure,
                           [&] { return ListTexturesInMemory(path, table); });
}

RunResult CNifRewriter::ListTexturesInMemory(const std::string& path,
                                             std::vector<TextureRef>& table) {
    CByteBuffer buffer(4096);
    if (const RunResult read = ReadForSingleRun(path, buffer, "Searching for textures.\n");
        read != RunDone) {
        return read;
    }
    uint32_t stop = 0;
    switch (ScanTextures(buffer, table, stop)) {
    case TextureScanEnd::PastEnd:
        m_failure = Failure::Because(path, "the texture path at offset " + std::to_string(stop) +
                                               " runs past the end of the file");
        return RunFailed;
    case TextureScanEnd::Cancelled:
        return RunCancelled;
    case TextureScanEnd::Complete:
    case TextureScanEnd::InvalidField:
        break;
    }
    return ReportProgress(0, 1, 1.0f) ? RunDone : RunCancelled;
}

TextureScanEnd CNifRewriter::ScanTextures(const CByteBuffer& buffer, std::vector<TextureRef>& table,
                                          uint32_t& stop) {
    const NifHeader header = ReadNifHeader(buffer.GetData(), buffer.GetLength());
    uint32_t pos = 0;
    std::string texture;
    int32_t found = ScanEnd;
    while ((found = FindNextTexture(pos, buffer)) >= 0) {
        if (!ReadTexturePath(pos, found, buffer, texture)) {
            stop = pos;
            return TextureScanEnd::PastEnd;
        }
        const NifPlace place = LocateInNif(header, pos, 4 + static_cast<uint64_t>(found));
        const int64_t block = place.kind == NifPlace::Kind::Block
                                  ? static_cast<int64_t>(place.index)
                              : place.kind == NifPlace::Kind::HeaderString ? kBlockHeader
                                                                           : kBlockUnknown;
        table.push_back({texture, pos, block});
        pos += 4 + static_cast<uint32_t>(found);
        if (!ReportPosition(pos, buffer.GetLength())) {
            return TextureScanEnd::Cancelled;
        }
    }
    stop = pos;
    // The walk ends at the first extension whose length field is not valid; an extension
    // found again from there says that is where it ended.
    if (found == ScanEnd && pos < buffer.GetLength() &&
        FindTextureExtension(buffer, pos) < buffer.GetLength()) {
        return TextureScanEnd::InvalidField;
    }
    return TextureScanEnd::Complete;
}

RunResult CNifRewriter::ReplaceTextures(const std::string& source, const std::string& destination,
                                        const std::vector<TextureRef>& table, Failure* failure) {
    return FailingOnMemory(source, m_failure, failure,
                           [&] { return ReplaceTexturesInMemory(source, destination, table); });
}

RunResult CNifRewriter::ReplaceTexturesInMemory(const std::string& source,
                                                const std::string& destination,
                                                const std::vector<TextureRef>& table) {
    CByteBuffer input(4096);
    if (const RunResult read = ReadForSingleRun(source, input, "Replacing textures.\n");
        read != RunDone) {
        return read;
    }
    const uint32_t length = input.GetLength();
    CHeaderTables tables(input);
    // The file goes out in pieces from the input and the new references: no rebuilt copy.
    CByteBuffer references(4096);
    std::vector<RewritePiece> pieces;
    bool held = true;
    uint64_t copyStart = 0;
    std::string oldPath;
    for (const TextureRef& entry : table) {
        // The table must still describe this file: every reference lies after the previous
        // one, its length field and its string inside the file.
        int32_t oldLength = -1;
        if (entry.offset < copyStart ||
            !ReadLe32(input.GetData(), length, entry.offset, oldLength) || oldLength < 0 ||
            !ReadTexturePath(entry.offset, oldLength, input, oldPath)) {
            LogPrintf("Fatal error: Invalid texture offset in file \"%s\"!\n",
                      ShownName(source).c_str());
            return RunFailed;
        }
        if (!tables.Note(entry.offset, oldLength, entry.path.size())) {
            m_failure = LogHeaderRefusal(source, tables.Problem());
            return RunFailed;
        }
        held = held && AddSpan(pieces, copyStart, entry.offset) &&
               AddReference(pieces, references, entry.path);
        if (oldPath != entry.path) {
            LogTexturePrintf("  %s => %s\n", oldPath.c_str(), entry.path.c_str());
        }
        if (!ReportPosition(entry.offset, length)) {
            return RunCancelled;
        }
        copyStart = static_cast<uint64_t>(entry.offset) + 4 + static_cast<uint64_t>(oldLength);
    }
    held = held && AddSpan(pieces, copyStart, length);
    std::vector<NifFieldPatch> patches;
    if (!tables.Patches(patches)) {
        m_failure = LogHeaderRefusal(source, tables.Problem());
        return RunFailed;
    }
    held = held && ApplyPatches(pieces, references, patches);
    LogPrintf("Writing output.\n");
    if (!ReportProgress(0, 1, 1.0f)) {
        return RunCancelled;
    }
    if (!held) {
        m_failure = Failure::OutOfMemory(source);
        LogFileFailure(m_failure);
        return RunFailed;
    }
    return WriteOutput(destination, pieces, input, references) ? RunDone : RunFailed;
}

std::vector<iovec> PieceVectors(const std::vector<RewritePiece>& pieces, const CByteBuffer& input,
                                const CByteBuffer& references) {
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const RewritePiece& piece : pieces) {
        const uint8_t* from = (piece.fromInput ? input : references).GetData() + piece.offset;
        vectors.push_back({const_cast<uint8_t*>(from), piece.size});
    }
    return vectors;
}
