// Archives of each kind and version for the archive reader's fuzz target: BSA archives with
// plain and compressed files, the default compression inverted, full paths in front of the
// data and a block two names share; BA2 general archives of plain and zlib-packed files and
// texture archives of chunked textures.
#include "FuzzSeeds.h"

#include "Ba2Writer.h"
#include "BsaWriter.h"

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const std::vector<bsa::File> files{
        {"meshes\\clutter\\bucket.nif", std::string(200, 'b') + "textures\\b.dds", true},
        {"meshes\\clutter\\rake.nif", "rake", false},
        {"textures\\clutter\\bucket.dds", "", false},
        {"textures\\clutter\\empty.dds", "", true},
        {"textures\\clutter\\same.dds", "", false, "meshes\\clutter\\rake.nif"},
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const uint32_t version : {kBsaOblivion, kBsaFallout3, kBsaSkyrimSe}) {
        seeds.push_back(bsa::Write(files, {version, false, false}).bytes);
        seeds.push_back(bsa::Write(files, {version, true, version != kBsaOblivion}).bytes);
    }
    const std::vector<ba2::File> general{
        {"meshes\\clutter\\bucket.nif", std::string(200, 'b') + "textures\\b.dds", true},
        {"meshes\\clutter\\rake.nif", "rake", false},
        {"sound\\empty.wav", "", false},
    };
    ba2::File texture;
    texture.name = "textures\\clutter\\bucket.dds";
    texture.width = 64;
    texture.height = 32;
    texture.mips = 3;
    texture.format = 71;
    texture.chunks = {{std::string(300, 'd'), true}, {std::string(40, 'e'), false}};
    ba2::File cube = texture;
    cube.name = "textures\\sky.dds";
    cube.format = 98;
    cube.cubeMap = true;
    for (const uint32_t version : {1u, 8u}) {
        seeds.push_back(ba2::Write(general, {version, false}).bytes);
        seeds.push_back(ba2::Write({texture, cube}, {version, true}).bytes);
    }
    return seeds;
}
