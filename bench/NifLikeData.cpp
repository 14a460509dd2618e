#include "NifLikeData.h"

#include "ByteOrder.h"

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 6> kPaths{
    "textures\\architecture\\rock01.dds",        "textures\\architecture\\rock01_n.dds",
    "textures\\clutter\\furniture\\bronze1.dds", "textures\\clutter\\furniture\\wood04.tga",
    "textures\\landscape\\grass\\moss02.dds",    "textures\\effects\\fxglow.dds"};

// Turns the generator's output into numbers by its own arithmetic: the standard
// distributions give different numbers with different standard libraries.
class CBlockWriter {
public:
    CBlockWriter(std::vector<uint8_t>& out, uint32_t seed) : m_out(out), m_random(seed) {}

    uint32_t Next() { return static_cast<uint32_t>(m_random()); }
    uint32_t Below(uint32_t bound) { return Next() % bound; }
    float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
    float Between(float low, float high) { return low + (high - low) * Unit(); }

    void Le32(uint32_t value) {
        uint8_t field[4];
        StoreLe32(field, value);
        m_out.insert(m_out.end(), field, field + 4);
    }
    void Le16(uint16_t value) {
        m_out.push_back(static_cast<uint8_t>(value));
        m_out.push_back(static_cast<uint8_t>(value >> 8));
    }
    void Float(float value) { Le32(std::bit_cast<uint32_t>(value)); }
    void Zeros(size_t count) { m_out.insert(m_out.end(), count, 0); }
    void Reference(std::string_view path) {
        Le32(static_cast<uint32_t>(path.size()));
        m_out.insert(m_out.end(), path.begin(), path.end());
    }

    // One geometry block of vertexCount vertices, in the order a model stores them.
    void Geometry(uint32_t vertexCount) {
        Le32(vertexCount);
        const float extent = Between(8.0f, 256.0f);
        for (uint32_t i = 0; i < 3 * vertexCount; ++i) {
            Float(Between(-extent, extent));
        }
        for (uint32_t i = 0; i < vertexCount; ++i) {
            const float x = Between(-1.0f, 1.0f);
            const float y = Between(-1.0f, 1.0f);
            const float z = Between(-1.0f, 1.0f);
            const float norm = std::sqrt(x * x + y * y + z * z) + 1e-6f;
            Float(x / norm);
            Float(y / norm);
            Float(z / norm);
        }
        // Vertex colours are mostly opaque white, as exported models store them.
        if (Below(3) == 0) {
            for (uint32_t i = 0; i < 4 * vertexCount; ++i) {
                Float(Below(4) == 0 ? Unit() : 1.0f);
            }
        }
        for (uint32_t i = 0; i < 2 * vertexCount; ++i) {
            Float(Unit());
        }
        const uint32_t triangles = vertexCount + Below(vertexCount);
        Le16(static_cast<uint16_t>(triangles));
        for (uint32_t i = 0; i < 3 * triangles; ++i) {
            Le16(static_cast<uint16_t>(Below(vertexCount)));
        }
    }

    // Block headers: counts, flags and links to other blocks, many of them zero.
    void Fields(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t kind = Below(4);
            Le32(kind == 0 ? 0 : kind == 1 ? 0xFFFFFFFF : Below(kind == 2 ? 16 : 4096));
        }
    }

private:
    std::vector<uint8_t>& m_out;
    std::mt19937 m_random;
};

} // namespace

NifLikeData MakeNifLikeData(size_t size, size_t interval, uint32_t seed) {
    NifLikeData data;
    std::vector<uint8_t>& out = data.bytes;
    out.reserve(size + 65536);
    CBlockWriter writer(out, seed);
    // Room for the fields in front of a reference, the reference and one byte after it, so
    // that the truncation at the end never cuts one off.
    constexpr size_t kReferenceRoom = 6 * 4 + 4 + 64 + 1;
    size_t nextReference = interval / 2;
    while (out.size() < size) {
        if (out.size() >= nextReference && out.size() + kReferenceRoom <= size) {
            writer.Fields(1 + writer.Below(6));
            writer.Reference(kPaths[writer.Below(kPaths.size())]);
            ++data.references;
            nextReference += interval;
        }
        switch (writer.Below(8)) {
        case 0:
            writer.Zeros(4 * (1 + writer.Below(96)));
            break;
        case 1:
        case 2:
            writer.Fields(4 + writer.Below(60));
            break;
        default:
            writer.Geometry(16 + writer.Below(240));
            break;
        }
    }
    out.resize(size);
    for (uint8_t& byte : out) {
        if (byte == kAbsentByte) {
            byte ^= 1;
        }
    }
    return data;
}
