// Archives of each version for the archive reader's fuzz target: plain and compressed files,
// the default compression inverted, full paths in front of the data.
#include "FuzzSeeds.h"

#include "BsaWriter.h"

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    const std::vector<bsa::File> files{
        {"meshes\\clutter\\bucket.nif", std::string(200, 'b') + "textures\\b.dds", true},
        {"meshes\\clutter\\rake.nif", "rake", false},
        {"textures\\clutter\\bucket.dds", "", false},
        {"textures\\clutter\\empty.dds", "", true},
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const uint32_t version : {kBsaOblivion, kBsaFallout3, kBsaSkyrimSe}) {
        seeds.push_back(bsa::Write(files, {version, false, false}).bytes);
        seeds.push_back(bsa::Write(files, {version, true, version != kBsaOblivion}).bytes);
    }
    return seeds;
}
