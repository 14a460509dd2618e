/*
 * Builds the bytes that come before a texture's data in a .dds file. A table keyed by DXGI value
 * says how a format is described and how its size is counted. Both public functions look formats
 * up through FactsOf, so the size reported and the bytes written follow the same choice. A caller
 * needs DdsHeaderSize first to provide the buffer, which WriteDdsHeader then zeroes and fills at
 * fixed offsets.
 */
#include "DdsHeader.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr size_t kHeaderSize = 4 + 124;
constexpr size_t kDx10Size = 20;

// Header flags.
constexpr uint32_t kCaps = 0x1;
constexpr uint32_t kHeight = 0x2;
constexpr uint32_t kWidth = 0x4;
constexpr uint32_t kPitch = 0x8;
constexpr uint32_t kPixelFormat = 0x1000;
constexpr uint32_t kMipMapCount = 0x20000;
constexpr uint32_t kLinearSize = 0x80000;
// Pixel format flags.
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kFourCc = 0x4;
constexpr uint32_t kRgb = 0x40;
// Caps.
constexpr uint32_t kComplex = 0x8;
constexpr uint32_t kTexture = 0x1000;
constexpr uint32_t kMipMap = 0x400000;
constexpr uint32_t kCubeMapAllFaces = 0x200 | 0xFC00;
// DX10 header.
constexpr uint32_t kTexture2d = 3;
constexpr uint32_t kTextureCube = 0x4;

// The first character goes into the lowest byte, so StoreLe32 writes the code in reading order:
// "DXT1" becomes 0x31545844. The cast to uint8_t keeps a negative char from spreading its sign
// into the higher bytes.
constexpr uint32_t FourCc(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

// What the header says of a format: an older pixel format (a four-character code, or bit masks),
// else only the DX10 header; and its size, in bytes per 4x4 block or bits per pixel.
struct Format {
    uint32_t dxgi;
    uint32_t fourCc;  // 0: bit masks, or none
    uint32_t rgbBits; // with masks: bits per pixel
    // Red, green, blue, alpha, in the order they are written from offset 92.
    uint32_t masks[4];
    uint32_t blockBytes;   // block-compressed formats
    uint32_t bitsPerPixel; // the others
    bool legacy;           // described without the DX10 header
};

// A row sets either blockBytes or bitsPerPixel, which decides between linear size and pitch. A row
// marked legacy needs a four-character code or masks, since no DX10 header will name its format.
constexpr Format kFormats[] = {
    {2, 0, 0, {}, 0, 128, false},                                   // R32G32B32A32_FLOAT
    {10, 0, 0, {}, 0, 64, false},                                   // R16G16B16A16_FLOAT
    {24, 0, 0, {}, 0, 32, false},                                   // R10G10B10A2_UNORM
    {28, 0, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0, 32, true}, // R8G8B8A8_UNORM
    {29, 0, 0, {}, 0, 32, false},                                   // R8G8B8A8_UNORM_SRGB
    {49, 0, 0, {}, 0, 16, false},                                   // R8G8_UNORM
    {56, 0, 0, {}, 0, 16, false},                                   // R16_UNORM
    {61, 0, 0, {}, 0, 8, false},                                    // R8_UNORM
    {71, FourCc("DXT1"), 0, {}, 8, 0, true},                        // BC1_UNORM
    {72, 0, 0, {}, 8, 0, false},                                    // BC1_UNORM_SRGB
    {74, FourCc("DXT3"), 0, {}, 16, 0, true},                       // BC2_UNORM
    {75, 0, 0, {}, 16, 0, false},                                   // BC2_UNORM_SRGB
    {77, FourCc("DXT5"), 0, {}, 16, 0, true},                       // BC3_UNORM
    {78, 0, 0, {}, 16, 0, false},                                   // BC3_UNORM_SRGB
    {80, FourCc("ATI1"), 0, {}, 8, 0, true},                        // BC4_UNORM
    {81, FourCc("BC4S"), 0, {}, 8, 0, true},                        // BC4_SNORM
    {83, FourCc("ATI2"), 0, {}, 16, 0, true},                       // BC5_UNORM
    {84, FourCc("BC5S"), 0, {}, 16, 0, true},                       // BC5_SNORM
    {87, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0, 32, true}, // B8G8R8A8_UNORM
    {88, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0}, 0, 32, true},          // B8G8R8X8_UNORM
    {91, 0, 0, {}, 0, 32, false},                                   // B8G8R8A8_UNORM_SRGB
    {95, 0, 0, {}, 16, 0, false},                                   // BC6H_UF16
    {96, 0, 0, {}, 16, 0, false},                                   // BC6H_SF16
    {98, 0, 0, {}, 16, 0, false},                                   // BC7_UNORM
    {99, 0, 0, {}, 16, 0, false},                                   // BC7_UNORM_SRGB
};

// The format's facts; a format not known here has only its DXGI value.
Format FactsOf(uint32_t dxgi) {
    const auto found = std::find_if(std::begin(kFormats), std::end(kFormats),
                                    [&](const Format& format) { return format.dxgi == dxgi; });
    // With legacy false and both sizes 0, an unknown format goes out through the DX10 header, its
    // value unchanged and its pitch 0.
    return found != std::end(kFormats) ? *found : Format{dxgi, 0, 0, {}, 0, 0, false};
}

} // namespace

size_t DdsHeaderSize(const DdsTexture& texture) {
    return FactsOf(texture.format).legacy ? kHeaderSize : kHeaderSize + kDx10Size;
}

void WriteDdsHeader(const DdsTexture& texture, uint8_t* out) {
    const Format format = FactsOf(texture.format);
    // Must come before the writes: the fields not set below, reserved ones among them, get their
    // zeros here.
    std::memset(out, 0, DdsHeaderSize(texture));
    const auto put = [&](size_t at, uint32_t value) { StoreLe32(out + at, value); };
    std::memcpy(out, "DDS ", 4);
    put(4, 124);
    uint32_t flags = kCaps | kHeight | kWidth | kPixelFormat | kMipMapCount;
    uint64_t pitch = 0;
    if (format.blockBytes != 0) {
        flags |= kLinearSize;
        // Counts whole blocks, so 5x5 pixels of BC1 take 2 * 2 * 8 = 32 bytes. A side of 0 is
        // raised to one block.
        pitch = uint64_t{std::max(1u, (texture.width + 3) / 4)} *
                std::max(1u, (texture.height + 3) / 4) * format.blockBytes;
    } else if (format.bitsPerPixel != 0) {
        flags |= kPitch;
        // Bytes of one row, not of the image: 256 pixels of 32 bits give 1024.
        pitch = (uint64_t{texture.width} * format.bitsPerPixel + 7) / 8;
    }
    put(8, flags);
    put(12, texture.height);
    put(16, texture.width);
    // The field holds 32 bits: BC7 at 65536x65536 comes to 16384 * 16384 * 16 = 2^32 bytes, one
    // too many, and is stored as UINT32_MAX.
    put(20, static_cast<uint32_t>(std::min<uint64_t>(pitch, UINT32_MAX)));
    put(28, texture.mips);
    // The pixel format, 32 bytes at 76.
    put(76, 32);
    if (!format.legacy) {
        put(80, kFourCc);
        put(84, FourCc("DX10"));
    } else if (format.fourCc != 0) {
        put(80, kFourCc);
        put(84, format.fourCc);
    } else {
        put(80, kRgb | (format.masks[3] != 0 ? kAlphaPixels : 0));
        put(88, format.rgbBits);
        for (size_t i = 0; i < 4; ++i) {
            put(92 + 4 * i, format.masks[i]);
        }
    }
    const bool complex = texture.mips > 1 || texture.cubeMap;
    put(108, kTexture | (complex ? kComplex : 0) | (texture.mips > 1 ? kMipMap : 0));
    put(112, texture.cubeMap ? kCubeMapAllFaces : 0);
    // These offsets lie past the 128 bytes of the plain header, so this condition must stay the
    // one DdsHeaderSize uses, or a legacy format's buffer would be overrun.
    if (!format.legacy) {
        put(128, texture.format);
        put(132, kTexture2d);
        put(136, texture.cubeMap ? kTextureCube : 0);
        // The array size: a cube map counts as one element, not as six faces.
        put(140, 1);
    }
}
