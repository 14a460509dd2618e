#include "Unpack.h"

#include <algorithm>
#include <lz4frame.h>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {

constexpr size_t kPiece = 256 << 10;

// Hands out the packed bytes a piece at a time.
class CPackedSource {
public:
    CPackedSource(const CArchiveFile& file, uint64_t offset, uint64_t packed)
        : m_file(file), m_offset(offset), m_left(packed),
          m_buffer(static_cast<size_t>(std::min<uint64_t>(packed, kPiece))) {}

    // The next piece; false at the end (empty) or when it cannot be read (reason set).
    bool Next(const uint8_t*& data, size_t& size, std::string& reason) {
        size = static_cast<size_t>(std::min<uint64_t>(m_left, m_buffer.size()));
        data = m_buffer.data();
        if (size == 0) {
            return false;
        }
        if (!m_file.ReadAt(m_offset, m_buffer.data(), size)) {
            reason = CArchiveFile::CannotRead("data");
            size = 0;
            return false;
        }
        m_offset += size;
        m_left -= size;
        return true;
    }

private:
    const CArchiveFile& m_file;
    uint64_t m_offset;
    uint64_t m_left;
    std::vector<uint8_t> m_buffer;
};

struct CInflateEnd {
    void operator()(z_stream* stream) const { inflateEnd(stream); }
};

// True when the stream ends exactly where out is full; reason set when a piece cannot be read.
bool Inflate(CPackedSource& source, uint8_t* out, size_t size, std::string& reason) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    const std::unique_ptr<z_stream, CInflateEnd> end(&stream);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(size);
    for (;;) {
        if (stream.avail_in == 0) {
            const uint8_t* data = nullptr;
            size_t got = 0;
            if (!source.Next(data, got, reason)) {
                return false; // the input ends before the stream does
            }
            stream.next_in = const_cast<Bytef*>(data);
            stream.avail_in = static_cast<uInt>(got);
        }
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            return stream.avail_out == 0;
        }
        // Damaged data, or no progress: a stream that would go on past the size it was given.
        // (A full output with Z_OK may still be followed by the stream's end in the next piece.)
        if (result != Z_OK) {
            return false;
        }
    }
}

struct CLz4Context {
    void operator()(LZ4F_dctx* context) const { LZ4F_freeDecompressionContext(context); }
};

bool UnpackLz4(CPackedSource& source, uint8_t* out, size_t size, std::string& reason) {
    LZ4F_dctx* raw = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&raw, LZ4F_VERSION))) {
        return false;
    }
    const std::unique_ptr<LZ4F_dctx, CLz4Context> context(raw);
    size_t done = 0;
    const uint8_t* data = nullptr;
    size_t left = 0;
    for (;;) {
        if (left == 0 && !source.Next(data, left, reason)) {
            return false; // the input ends before the frame does
        }
        size_t room = size - done;
        size_t taken = left;
        const size_t hint =
            LZ4F_decompress(context.get(), out + done, &room, data, &taken, nullptr);
        if (LZ4F_isError(hint)) {
            return false;
        }
        data += taken;
        left -= taken;
        done += room;
        if (hint == 0) {
            return done == size;
        }
        // Output full while the frame goes on, or a step that took nothing: never loops.
        if (taken == 0 && room == 0) {
            return false;
        }
    }
}

} // namespace

const char* PackedKindName(PackedKind kind) {
    return kind == PackedKind::Lz4Frame ? "LZ4 frame" : "zlib data";
}

bool UnpackAt(const CArchiveFile& file, uint64_t offset, uint64_t packed, PackedKind kind,
              uint8_t* out, size_t size, std::string& reason) {
    CPackedSource source(file, offset, packed);
    const bool unpacked = kind == PackedKind::Lz4Frame ? UnpackLz4(source, out, size, reason)
                                                       : Inflate(source, out, size, reason);
    if (!unpacked && reason.empty()) {
        reason = std::string("the ") + PackedKindName(kind) + " does not unpack to the " +
                 std::to_string(size) + " bytes given";
    }
    return unpacked;
}
