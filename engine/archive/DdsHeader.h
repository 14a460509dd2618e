#pragma once

#include <cstddef>
#include <cstdint>

// What a texture archive's record says of a texture.
struct DdsTexture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mips = 0;    // mipmap levels, the full size included
    uint32_t format = 0;  // a DXGI_FORMAT value
    bool cubeMap = false; // six faces
};

// The size of the header a .dds file of the texture starts with: "DDS ", the 124-byte header,
// and the 20-byte DX10 header for a format that has no older description (sRGB formats, BC6H,
// BC7, and any format not known here).
size_t DdsHeaderSize(const DdsTexture& texture);

// Writes that header, DdsHeaderSize(texture) bytes, to out.
void WriteDdsHeader(const DdsTexture& texture, uint8_t* out);
