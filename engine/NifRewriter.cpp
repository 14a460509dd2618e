/*
 * Finds the texture paths in a model's bytes, each stored behind a 32-bit length field, and
 * rebuilds the file with other paths by copying the bytes between them and writing new fields.
 * FindNextTexture is the scan under both ways of working: Rebuild applies rules to each path it
 * finds, while ListTextures returns a table of offsets that ReplaceTextures later takes, edited,
 * for the same file. Progress reports double as cancellation points, and no destination is written
 * after a refused one. ProcessFile works in the member buffers m_input and m_output, so one object
 * handles one file at a time.
 */
#include "NifRewriter.h"

#include "ByteOrder.h"
#include "FailureReason.h"
#include "FileIo.h"
#include "FolderBatch.h"
#include "Log.h"
#include "TextureScanner.h"

#include <new>
#include <thread>

namespace {

// The scanner reports its position once per this many bytes stepped.
constexpr uint32_t kTickInterval = 262144;

// Appends a reference: the path's byte count as a 32-bit little-endian field, then its bytes.
bool AppendReference(CByteBuffer& output, const std::string& path) {
    // Keeps the 4-byte field and the path together countable in 32 bits, and makes the narrowing
    // below lossless.
    if (path.size() > UINT32_MAX - 4) {
        return false;
    }
    const auto length = static_cast<uint32_t>(path.size());
    return output.AppendLe32(length) && output.Append(path.data(), length);
}

// Needs from <= to, with to inside input; otherwise the difference wraps to a huge count.
bool AppendSpan(CByteBuffer& output, const CByteBuffer& input, uint64_t from, uint64_t to) {
    return output.Append(input.GetData() + from, static_cast<uint32_t>(to - from));
}

// Runs one operation; memory that runs out inside it fails the operation for path.
template <typename Operation> RunResult FailingOnMemory(const std::string& path, Operation run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        LogOutOfMemory(path);
        return RunFailed;
    }
}

} // namespace

CNifRewriter::CNifRewriter(IProgressSink* progress) : m_pProgress(progress) {}

// Without a sink the answer is always true, so such a run cannot be cancelled; false from the sink
// means stop.
bool CNifRewriter::ReportProgress(int32_t current, int32_t total, float fraction) {
    return m_pProgress == nullptr || m_pProgress->OnProgress(current, total, fraction);
}

bool CNifRewriter::ReportPosition(uint64_t position, uint32_t length) {
    // Measured against the last byte's index: in 1001 bytes, position 500 reports 0.5. The length
    // test avoids dividing by zero for a single byte.
    const double fraction =
        length > 1 ? static_cast<double>(position) / static_cast<double>(length - 1) : 1.0;
    return ReportProgress(m_current, m_total, static_cast<float>(fraction));
}

// On success pos moves to the length field and the string's byte count is returned. The caller
// must then advance pos by 4 plus that count, or the next call finds the same reference again.
// Both scan codes are negative and leave pos alone, so callers loop while the result is >= 0.
int32_t CNifRewriter::FindNextTexture(uint32_t& pos, const CByteBuffer& buffer) {
    const uint32_t length = buffer.GetLength();
    if (pos >= length) {
        return ScanEnd;
    }
    const uint32_t hit = FindTextureExtension(buffer, pos);
    // The ticks fall where a byte-by-byte walk from pos to the hit (or the end) would step
    // onto a multiple of the interval; the starting position itself never ticks.
    if (length >= kTickInterval) {
        // From pos 300000 the first tick is (1 + 1) * 262144 = 524288 and the next 786432, so a
        // hit at 600000 reports once. The counter has 64 bits because the last addition could wrap
        // in a file close to 4 GiB.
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
    // The field is searched for from the hit, and pos changes only once the result has passed the
    // checks below. With a field at 100 and a count of 20 the string fills bytes 104 to 123, so a
    // hit at 124 or later is refused.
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

// Callers must judge by outcome, not by the pointer alone: a scan cancelled between two references
// still returns output, but without the remaining bytes.
CByteBuffer* CNifRewriter::RewriteBuffer(const CByteBuffer& input, CByteBuffer& output,
                                         const std::vector<ReplacementRule>& rules,
                                         RunResult& outcome) {
    outcome = RunDone;
    // output must not be the same buffer as input, because setting its length to 0 would empty the
    // input too. Reserving the input's length means the block has to grow only when the new paths
    // make the file longer.
    if (!output.Resize(0) || !output.Reserve(input.GetLength())) {
        outcome = RunFailed;
        return nullptr;
    }
    const auto span = [&](uint32_t from, uint32_t to) {
        return AppendSpan(output, input, from, to);
    };
    const auto reference = [&](const std::string& path) { return AppendReference(output, path); };
    return Rebuild(input, rules, outcome, span, reference) ? &output : nullptr;
}

// Describes the rewritten file instead of building it: pieces marked true are ranges of input, the
// others ranges of references, and joined in order they give the new bytes. For a 300-byte input
// with a field at 100, an old path of 20 bytes and a new one of 25, the pieces are {true, 0, 100},
// {false, 0, 29} and {true, 124, 176}. Both buffers must outlive the list.
bool CNifRewriter::RewritePieces(const CByteBuffer& input, CByteBuffer& references,
                                 std::vector<RewritePiece>& pieces,
                                 const std::vector<ReplacementRule>& rules, RunResult& outcome) {
    outcome = RunDone;
    pieces.clear();
    if (!references.Resize(0)) {
        outcome = RunFailed;
        return false;
    }
    const auto span = [&](uint32_t from, uint32_t to) {
        // References that touch leave nothing between them; skipping the empty span keeps
        // zero-length pieces out of the list.
        if (to > from) {
            pieces.push_back({true, from, to - from});
        }
        return true;
    };
    const auto reference = [&](const std::string& path) {
        // Recorded as an offset, since references may move to a new block as it grows.
        const uint32_t start = references.GetLength();
        if (!AppendReference(references, path)) {
            return false;
        }
        pieces.push_back({false, start, references.GetLength() - start});
        return true;
    };
    return Rebuild(input, rules, outcome, span, reference);
}

// Hands out the file front to back: span gets the untouched bytes before each reference, reference
// gets the path after the rules, and a last span gets the tail. copyStart is the first input byte
// not yet handed out. False means the result is incomplete; true can still come with RunCancelled
// in outcome.
template <typename Span, typename Reference>
bool CNifRewriter::Rebuild(const CByteBuffer& input, const std::vector<ReplacementRule>& rules,
                           RunResult& outcome, const Span& span, const Reference& reference) {
    const uint32_t length = input.GetLength();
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
        // Cannot wrap, as the string was just found to end inside the input. A field at 100 with a
        // count of 20 continues at 124.
        const uint32_t next = pos + 4 + static_cast<uint32_t>(found);
        newPath = oldPath;
        bool matched = false;
        for (const ReplacementRule& rule : rules) {
            // Rules chain: each works on the path the one before it left. ApplyRule must stand
            // left of the ||, or the first match would keep the later rules from running. It fills
            // applied even without a match, so the swap is right in both cases and reuses the two
            // strings' memory.
            matched = ApplyRule(applied, newPath, rule) || matched;
            newPath.swap(applied);
        }
        if (matched) {
            // A match counts even if the replacement equals the pattern, so RunChanged does not
            // promise different bytes.
            outcome = RunChanged;
            if (!lineLogged) {
                LogPrintf("\n");
                lineLogged = true;
            }
            LogPrintf("  %s => %s\n", oldPath.c_str(), newPath.c_str());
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
    // The tail is left out here, so what was handed out so far is not a whole file.
    if (found == ScanCancelled) {
        outcome = RunCancelled;
        return true;
    }
    if (!span(copyStart, length)) {
        outcome = RunFailed;
        return false;
    }
    // A refusal at this point replaces even RunChanged, and ProcessFileInMemory then writes
    // nothing.
    if (!ReportProgress(m_current, m_total, 1.0f)) {
        outcome = RunCancelled;
    }
    return true;
}

RunResult CNifRewriter::ProcessFile(const std::string& source, const std::string& destination,
                                    const std::vector<ReplacementRule>& rules, bool onlyModified) {
    return FailingOnMemory(
        source, [&] { return ProcessFileInMemory(source, destination, rules, onlyModified); });
}

RunResult CNifRewriter::ProcessFileInMemory(const std::string& source,
                                            const std::string& destination,
                                            const std::vector<ReplacementRule>& rules,
                                            bool onlyModified) {
    if (!ReadWholeFile(source, m_input)) {
        return RunFailed;
    }
    RunResult outcome = RunDone;
    // The returned pointer is not needed, since outcome tells failure, cancellation and change
    // apart.
    RewriteBuffer(m_input, m_output, rules, outcome);
    if (outcome == RunFailed) {
        // The rebuilt file does not fit in memory or in a 32-bit length.
        LogOutOfMemory(source);
        return RunFailed;
    }
    // An unchanged file is skipped only with onlyModified; otherwise it is still written to the
    // destination.
    if (outcome == RunCancelled || (outcome == RunDone && onlyModified)) {
        return outcome;
    }
    return WriteWholeFile(destination, m_output) ? outcome : RunFailed;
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

// Reports before and after the read, so a cancellation is noticed without waiting for the scan.
// Any result but RunDone is final for the caller.
RunResult CNifRewriter::ReadForSingleRun(const std::string& path, CByteBuffer& buffer,
                                         const char* phaseLine) {
    LogPrintf("Reading file.\n");
    if (!ReportProgress(0, 1, 0.0f)) {
        return RunCancelled;
    }
    if (!ReadWholeFile(path, buffer)) {
        return RunFailed;
    }
    LogPrintf("%s", phaseLine);
    return ReportProgress(0, 1, 0.0f) ? RunDone : RunCancelled;
}

RunResult CNifRewriter::ListTextures(std::string path, std::vector<TextureRef>& table) {
    return FailingOnMemory(path, [&] { return ListTexturesInMemory(path, table); });
}

RunResult CNifRewriter::ListTexturesInMemory(const std::string& path,
                                             std::vector<TextureRef>& table) {
    CByteBuffer buffer(4096);
    if (const RunResult read = ReadForSingleRun(path, buffer, "Searching for textures.\n");
        read != RunDone) {
        return read;
    }
    uint32_t pos = 0;
    std::string texture;
    int32_t found = ScanEnd;
    while ((found = FindNextTexture(pos, buffer)) >= 0) {
        // Stricter than Rebuild, which keeps such a tail as it is: a string that passes the end
        // fails the listing.
        if (!ReadTexturePath(pos, found, buffer, texture)) {
            SetFailureReason(path, "the texture path at offset " + std::to_string(pos) +
                                       " runs past the end of the file");
            return RunFailed;
        }
        // Entries are added to whatever table already holds, and those found before a failure or
        // cancellation stay in it.
        table.push_back({texture, pos});
        pos += 4 + static_cast<uint32_t>(found);
        if (!ReportPosition(pos, buffer.GetLength())) {
            return RunCancelled;
        }
    }
    return ReportProgress(0, 1, 1.0f) ? RunDone : RunCancelled;
}

RunResult CNifRewriter::ReplaceTextures(const std::string& source, const std::string& destination,
                                        const std::vector<TextureRef>& table) {
    return FailingOnMemory(source,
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
    CByteBuffer output(4096);
    // Running out of memory only clears held, which stops further appends while the loop goes on
    // checking the table. An invalid offset is therefore reported ahead of a memory failure.
    bool held = output.Reserve(length);
    uint64_t copyStart = 0;
    std::string oldPath;
    for (const TextureRef& entry : table) {
        // The table must still describe this file: every reference lies after the previous
        // one, its length field and its string inside the file.
        int32_t oldLength = -1;
        // copyStart is the end of the previous reference: after an entry at 100 with an old length
        // of 20, the next offset must be at least 124. This refuses duplicate and unsorted
        // entries, and keeps the span copied below from having a negative size.
        if (entry.offset < copyStart ||
            !ReadLe32(input.GetData(), length, entry.offset, oldLength) || oldLength < 0 ||
            !ReadTexturePath(entry.offset, oldLength, input, oldPath)) {
            LogPrintf("Fatal error: Invalid texture offset in file \"%s\"!\n", source.c_str());
            return RunFailed;
        }
        held = held && AppendSpan(output, input, copyStart, entry.offset) &&
               AppendReference(output, entry.path);
        if (oldPath != entry.path) {
            LogPrintf("  %s => %s\n", oldPath.c_str(), entry.path.c_str());
        }
        if (!ReportPosition(entry.offset, length)) {
            return RunCancelled;
        }
        copyStart = static_cast<uint64_t>(entry.offset) + 4 + static_cast<uint64_t>(oldLength);
    }
    held = held && AppendSpan(output, input, copyStart, length);
    LogPrintf("Writing output.\n");
    // The last chance to cancel; the destination has not been touched yet.
    if (!ReportProgress(0, 1, 1.0f)) {
        return RunCancelled;
    }
    if (!held) {
        LogOutOfMemory(source);
        return RunFailed;
    }
    return WriteWholeFile(destination, output) ? RunDone : RunFailed;
}
