#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Model-like bytes for measuring the engine without real models: the geometry blocks of a
// model are runs of little-endian floats (positions, unit normals, texture coordinates,
// colours), 16-bit triangle indices, small integer fields and zeros, with a texture reference
// every interval bytes or so. The same seed gives the same bytes on every platform.
struct NifLikeData {
    std::vector<uint8_t> bytes;
    size_t references = 0; // number of texture references written
};

// Never written, so that a search for it passes over the whole buffer.
inline constexpr uint8_t kAbsentByte = 0xA5;

// The prefix every generated texture path starts with.
inline constexpr char kTexturePrefix[] = "textures\\";

NifLikeData MakeNifLikeData(size_t size, size_t interval, uint32_t seed);
