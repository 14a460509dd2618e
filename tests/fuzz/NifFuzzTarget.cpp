// Arbitrary bytes through the header reading, the scan, the rule rebuild and the single-file
// listing and replacement. Every property checked here holds for any input; a failed check aborts
// with a line that names it, so that the fuzzer keeps the input that broke it.
#include "ByteOrder.h"
#include "FuzzScratch.h"
#include "NifHeader.h"
#include "NifRewriter.h"
#include "PlainScan.h"
#include "Rebuild.h"
#include "RuleRewrite.h"
#include "TextureScanner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::optional<Bytes> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    Bytes bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Check(static_cast<bool>(in), "a written file could not be read back");
    return bytes;
}

bool SameBytes(const CByteBuffer& buffer, const Bytes& bytes) {
    return buffer.GetLength() == bytes.size() &&
           (bytes.empty() || std::memcmp(buffer.GetData(), bytes.data(), bytes.size()) == 0);
}

void AppendReference(Bytes& out, const std::string& path) {
    uint8_t field[4];
    StoreLe32(field, static_cast<uint32_t>(path.size()));
    out.insert(out.end(), field, field + 4);
    out.insert(out.end(), path.begin(), path.end());
}

struct Walk {
    std::vector<TextureRef> refs; // every reference whose string lies inside the buffer
    bool truncated = false;       // the walk ended on a string that runs past the end
};

// Walks the buffer as every caller does and checks each step against a position-by-position
// search for the extensions.
Walk WalkReferences(CNifRewriter& rewriter, const CByteBuffer& buffer) {
    const uint32_t length = buffer.GetLength();
    Walk walk;
    uint32_t resume = 0;
    for (;;) {
        const uint32_t hit = PlainFirstExtension(buffer, resume);
        Check(FindTextureExtension(buffer, resume) == hit,
              "FindTextureExtension does not return the first extension");
        uint32_t pos = resume;
        const int32_t found = rewriter.FindNextTexture(pos, buffer);
        if (found < 0) {
            Check(found == ScanEnd, "the scan was cancelled without a progress sink");
            return walk;
        }
        Check(hit < length, "a reference was found where no extension is");
        Check(found <= kMaxTexturePathLength, "a reference is longer than a length field allows");
        Check(pos >= resume, "a reference starts inside data the walk has passed");
        Check(static_cast<uint64_t>(pos) + 4 <= hit,
              "the length field is not before its extension");
        const uint64_t end = static_cast<uint64_t>(pos) + 4 + static_cast<uint64_t>(found);
        Check(end > resume && end > hit, "the scan does not move forward");
        std::string path;
        if (!ReadTexturePath(pos, found, buffer, path)) {
            Check(end > length, "ReadTexturePath failed on a string inside the buffer");
            walk.truncated = true;
            return walk;
        }
        Check(end <= length && path.size() == static_cast<size_t>(found) &&
                  std::memcmp(path.data(), buffer.GetData() + pos + 4, path.size()) == 0,
              "ReadTexturePath did not return the bytes after the length field");
        walk.refs.push_back({std::move(path), pos});
        resume = static_cast<uint32_t>(end);
    }
}

// Reads the first bytes as a rule: a control byte (location in the low bits, and bit 7 for
// a replacement equal to its pattern), the pattern's length less one, the pattern, the
// replacement's length and the replacement.
ReplacementRule RuleFromInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    const auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const auto take = [&](size_t count) {
        count = std::min(count, size - at);
        std::string text(reinterpret_cast<const char*>(data) + at, count);
        at += count;
        return text;
    };
    const uint8_t control = next();
    ReplacementRule rule;
    // Location 3 is outside the named ones and must behave as Anywhere.
    rule.location = static_cast<RuleLocation>(control % 4);
    rule.pattern = take(1 + next() % 16u);
    if (rule.pattern.empty()) {
        rule.pattern = "textures";
    }
    rule.replacement = (control & 0x80) != 0 ? rule.pattern : take(next() % 16u);
    return rule;
}

struct ExpectedRebuild {
    Bytes bytes;
    bool matched = false; // a rule matched some reference
    bool changed = false; // some path came out different
    bool resized = false; // some path came out with another length
};

CNifHeader ReadHeader(const CByteBuffer& buffer) {
    return CNifHeader::Read(std::span<const uint8_t>(buffer.GetData(), buffer.GetLength()));
}

// Where the blocks end: the header's end and every block's size.
uint64_t BlocksEnd(const CNifHeader& header) {
    uint64_t end = header.BlocksOffset();
    for (uint32_t i = 0; i < header.BlockCount(); ++i) {
        end += header.BlockSize(i);
    }
    return end;
}

// A header read from any bytes describes tables that lie inside them, and finds each entry of
// its string table, through its index, where a walk over the table finds it.
void CheckHeader(const CByteBuffer& input) {
    const CNifHeader header = ReadHeader(input);
    if (header.GetState() != CNifHeader::State::Tables) {
        return;
    }
    const uint64_t length = input.GetLength();
    Check(header.BlocksOffset() <= length &&
              header.MaxStringLengthOffset() + 4 <= header.BlocksOffset(),
          "the header's tables lie outside it");
    Check(!header.HasBlockSizes() || BlocksEnd(header) + 4 <= length,
          "the blocks of a readable header run past the end");
    uint32_t index = 0;
    header.ForEachString([&](const NifString& entry) {
        Check(entry.offset >= header.MaxStringLengthOffset() + 4 &&
                  entry.offset + 4 + static_cast<uint64_t>(entry.length) <= header.BlocksOffset(),
              "a string of the header's table lies outside it");
        const NifPlace place = header.Locate(entry.offset, 4 + static_cast<uint64_t>(entry.length));
        Check(place.kind == NifPlace::Kind::HeaderString && place.index == index,
              "the string table's index does not find an entry where it is");
        ++index;
    });
}

// The output is the plain rewrite but for the header fields that depend on string lengths,
// and a header that still reads has its blocks end where the footer has moved to.
void CheckKeptTables(const CByteBuffer& input, const Bytes& expected, const Bytes& actual) {
    const CNifHeader header = ReadHeader(input);
    Check(header.GetState() == CNifHeader::State::Tables && actual.size() == expected.size(),
          "a length change was kept in a file whose header has no readable tables");
    Bytes masked = expected;
    const auto copyField = [&](uint32_t offset) {
        std::copy_n(actual.begin() + offset, 4, masked.begin() + offset);
    };
    copyField(header.MaxStringLengthOffset());
    for (uint32_t i = 0; i < header.BlockCount(); ++i) {
        copyField(header.BlockSizesOffset() + 4 * i);
    }
    Check(masked == actual, "keeping the header's tables changed other bytes");
    const CNifHeader after = CNifHeader::Read(actual);
    if (header.HasBlockSizes() && after.GetState() == CNifHeader::State::Tables &&
        after.BlockCount() == header.BlockCount()) {
        Check(actual.size() - BlocksEnd(after) == input.GetLength() - BlocksEnd(header),
              "the block sizes do not end where the footer now is");
    }
}

// The rebuild as it must come out: each walked reference passed through the rules, every
// other byte copied in order.
ExpectedRebuild ExpectedRewrite(const CByteBuffer& input, const Walk& walk,
                                const std::vector<ReplacementRule>& rules) {
    const uint8_t* data = input.GetData();
    ExpectedRebuild expected;
    Bytes& out = expected.bytes;
    uint32_t copyStart = 0;
    for (const TextureRef& ref : walk.refs) {
        out.insert(out.end(), data + copyStart, data + ref.offset);
        std::string path = ref.path;
        for (const ReplacementRule& rule : rules) {
            std::string applied;
            expected.matched = ApplyRule(applied, path, rule) || expected.matched;
            path.swap(applied);
        }
        expected.changed = expected.changed || path != ref.path;
        expected.resized = expected.resized || path.size() != ref.path.size();
        AppendReference(out, path);
        copyStart = ref.offset + 4 + static_cast<uint32_t>(ref.path.size());
    }
    out.insert(out.end(), data + copyStart, data + input.GetLength());
    return expected;
}

// The rule rebuild as the product writes it: the pieces' vectors, in turn.
struct Written {
    bool kept = false; // the pieces were kept
    RunResult outcome = RunCancelled;
    Bytes bytes;
};

Written WrittenRewrite(const CByteBuffer& input, const std::vector<ReplacementRule>& rules,
                       IProgressSink* progress) {
    CRuleRewrite rewrite(progress);
    rewrite.SetReferencePause(std::chrono::milliseconds(0));
    CByteBuffer references(4096);
    std::vector<RewritePiece> pieces;
    Written written;
    written.kept = rewrite.RewritePieces(input, references, pieces, rules, written.outcome);
    if (written.kept) {
        for (const iovec& piece : PieceVectors(pieces, input, references)) {
            const auto* bytes = static_cast<const uint8_t*>(piece.iov_base);
            written.bytes.insert(written.bytes.end(), bytes, bytes + piece.iov_len);
        }
    }
    return written;
}

void CheckRewrite(CNifRewriter& rewriter, const CByteBuffer& input, const Walk& walk,
                  const std::vector<ReplacementRule>& rules) {
    const Written written = WrittenRewrite(input, rules, nullptr);
    const RunResult outcome = written.outcome;
    Check(outcome != RunCancelled, "a rebuild without a progress sink was cancelled");
    const ExpectedRebuild expected = ExpectedRewrite(input, walk, rules);
    const bool tables = ReadHeader(input).GetState() != CNifHeader::State::NoTables;
    // A string past the end may end the file as failed instead of copying the rest, and a
    // length change may be refused for the header.
    if (outcome == RunFailed) {
        Check((walk.truncated || (tables && expected.resized)) && !written.kept,
              "the rebuild failed on a buffer whose references all lie inside it");
        return;
    }
    Check(written.kept, "a completed rebuild did not keep its pieces");
    Check(outcome == (expected.matched ? RunChanged : RunDone),
          "the rebuild's outcome does not say whether a rule matched");
    if (!expected.changed) {
        Check(written.bytes.size() == input.GetLength() &&
                  (input.GetLength() == 0 ||
                   std::memcmp(written.bytes.data(), input.GetData(), input.GetLength()) == 0),
              "a rebuild that changed no path did not reproduce its input");
    }
    if (tables && expected.resized) {
        CheckKeptTables(input, expected.bytes, written.bytes);
    } else {
        Check(written.bytes == expected.bytes, "the rebuild is not its input with the new paths");
    }
    // The one rebuild put together in one buffer gives the same bytes.
    CByteBuffer output(4096);
    RunResult bufferOutcome = RunCancelled;
    Check(rewriter.RewriteBuffer(input, output, rules, bufferOutcome) == &output &&
              bufferOutcome == outcome && SameBytes(output, written.bytes),
          "the rebuild in one buffer is not the pieces put together");
}

// Answers false from the report given at construction on.
class CStopAfter : public IProgressSink {
public:
    explicit CStopAfter(unsigned reports) : m_left(reports) {}
    bool OnProgress(int32_t, int32_t, float) override {
        if (m_left == 0) {
            m_stopped = true;
            return false;
        }
        --m_left;
        return true;
    }
    bool Stopped() const { return m_stopped; }

private:
    unsigned m_left;
    bool m_stopped = false;
};

void CheckStoppedRewrite(const CByteBuffer& input, const std::vector<ReplacementRule>& rules,
                         unsigned reports) {
    CStopAfter stop(reports);
    const RunResult outcome = WrittenRewrite(input, rules, &stop).outcome;
    Check(stop.Stopped() == (outcome == RunCancelled), "a stop was not reported as RunCancelled");
}

// The table as replacing must take it, or nothing when an entry does not describe the file:
// offsets out of order, a length field outside the file or negative, a string past the end.
std::optional<Bytes> ExpectedReplacement(const CByteBuffer& input,
                                         const std::vector<TextureRef>& table, bool& resized) {
    const uint8_t* data = input.GetData();
    const uint32_t length = input.GetLength();
    Bytes out;
    uint64_t copyStart = 0;
    for (const TextureRef& entry : table) {
        int32_t oldLength = -1;
        if (entry.offset < copyStart || !ReadLe32(data, length, entry.offset, oldLength) ||
            oldLength < 0 ||
            static_cast<uint64_t>(entry.offset) + 4 + static_cast<uint64_t>(oldLength) > length) {
            return std::nullopt;
        }
        out.insert(out.end(), data + copyStart, data + entry.offset);
        AppendReference(out, entry.path);
        resized = resized || entry.path.size() != static_cast<size_t>(oldLength);
        copyStart = static_cast<uint64_t>(entry.offset) + 4 + static_cast<uint64_t>(oldLength);
    }
    out.insert(out.end(), data + copyStart, data + length);
    return out;
}

// Reads up to six entries from the end of the input: listed offsets, moved a little or
// taken out of order, and offsets anywhere, past the end included.
std::vector<TextureRef> TableFromInput(const uint8_t* data, size_t size,
                                       const std::vector<TextureRef>& listed) {
    size_t at = size;
    const auto next = [&]() -> uint8_t { return at > 0 ? data[--at] : 0; };
    std::vector<TextureRef> table;
    const unsigned count = next() % 7u;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t kind = next();
        const uint8_t low = next();
        const uint8_t high = next();
        TextureRef entry;
        const size_t pathStart = size == 0 ? 0 : low % size;
        const size_t pathLength = std::min<size_t>(kind >> 3, size - pathStart);
        entry.path.assign(reinterpret_cast<const char*>(data) + pathStart, pathLength);
        if ((kind & 1) != 0 && !listed.empty()) {
            const uint32_t base = listed[(low | high << 8) % listed.size()].offset;
            entry.offset = base + static_cast<uint32_t>((kind >> 1) % 5u) - 2u;
        } else {
            entry.offset = static_cast<uint32_t>((low | high << 8) % (size + 8));
        }
        table.push_back(std::move(entry));
    }
    return table;
}

// Returns what the replacement wrote, if anything.
std::optional<Bytes> CheckReplacement(CNifRewriter& rewriter, const CByteBuffer& input,
                                      const std::vector<TextureRef>& table, const char* name) {
    const std::string destination = Scratch().File(name);
    std::filesystem::remove(destination);
    const RunResult result =
        rewriter.ReplaceTextures(Scratch().File("input.nif"), destination, table);
    Check(result == RunDone || result == RunFailed,
          "ReplaceTextures gave an outcome it never gives");
    const std::optional<Bytes> written = ReadFile(destination);
    bool resized = false;
    const std::optional<Bytes> expected = ExpectedReplacement(input, table, resized);
    if (expected && resized && ReadHeader(input).GetState() != CNifHeader::State::NoTables) {
        if (result == RunDone) {
            Check(written.has_value(), "a completed replacement wrote nothing");
            CheckKeptTables(input, *expected, *written);
        }
    } else if (expected) {
        Check(result == RunDone && written == expected,
              "replacing by a table that describes the file gave other bytes");
    }
    if (result == RunFailed) {
        Check(!written, "a failed replacement wrote its destination");
    }
    return written;
}

void CheckListing(CNifRewriter& rewriter, const CByteBuffer& input, const Walk& walk,
                  const uint8_t* data, size_t size) {
    WriteFile(Scratch().File("input.nif"), data, size);
    std::vector<TextureRef> table;
    const RunResult listed = rewriter.ListTextures(Scratch().File("input.nif"), table);
    // An empty file cannot be read, and a string past the end fails the listing.
    Check(listed == (size == 0 || walk.truncated ? RunFailed : RunDone),
          "ListTextures did not end as the walk did");
    Check(table.size() == walk.refs.size(), "ListTextures listed other references than the walk");
    for (size_t i = 0; i < table.size(); ++i) {
        Check(table[i].offset == walk.refs[i].offset && table[i].path == walk.refs[i].path,
              "ListTextures listed other references than the walk");
    }
    if (listed == RunDone) {
        const std::optional<Bytes> written = CheckReplacement(rewriter, input, table, "listed.nif");
        Check(written && written->size() == size && std::memcmp(written->data(), data, size) == 0,
              "replacing the listed paths by themselves did not reproduce the file");
    }
    if (size > 0) {
        CheckReplacement(rewriter, input, TableFromInput(data, size, walk.refs), "derived.nif");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) {
        return 0;
    }
    CByteBuffer input(4096);
    Check(input.Append(data, static_cast<uint32_t>(size)), "the input does not fit in a buffer");
    CNifRewriter rewriter(nullptr);
    rewriter.SetReferencePause(std::chrono::milliseconds(0));

    CheckHeader(input);
    const Walk walk = WalkReferences(rewriter, input);

    // No path holds more bytes than a length field allows, so this pattern never matches.
    const std::vector<ReplacementRule> never{
        {std::string(kMaxTexturePathLength + 1, 'x'), "y", Anywhere}};
    CheckRewrite(rewriter, input, walk, never);

    const std::vector<ReplacementRule> derived{RuleFromInput(data, size)};
    CheckRewrite(rewriter, input, walk, derived);
    CheckStoppedRewrite(input, derived, size == 0 ? 0 : data[size - 1] % 8u);

    CheckListing(rewriter, input, walk, data, size);
    return 0;
}
