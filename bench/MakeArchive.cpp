// Writes an archive of many small texture files, for bench/check-vs-batch.sh: an index of
// archived names as large as a game's. A BSA by default; "ba2" makes a BA2 texture archive of
// the same names, as Fallout 4 keeps its textures.
#include "Ba2Writer.h"
#include "BsaWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && (std::string_view(argv[3]) == "bsa" ||
                                     std::string_view(argv[3]) == "ba2"))) {
        std::fprintf(stderr, "usage: varnhold_make_archive OUTPUT FILES [bsa|ba2]\n");
        return 2;
    }
    const bool ba2 = argc == 4 && std::string_view(argv[3]) == "ba2";
    const size_t count = std::strtoul(argv[2], nullptr, 10);
    std::vector<bsa::File> files;
    std::vector<ba2::File> textures;
    files.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "textures\\archived\\%02zu\\%06zu.dds", i % 100, i);
        if (ba2) {
            ba2::File texture;
            texture.name = name;
            texture.width = 4;
            texture.height = 4;
            texture.format = 71;
            texture.chunks = {{"DXT1 4x4", false}};
            textures.push_back(std::move(texture));
        } else {
            files.push_back({name, "DDS", false});
        }
    }
    const std::string bytes = ba2 ? ba2::Write(textures, {1, true}).Text()
                                  : bsa::Write(files, {kBsaOblivion, false, false}).Text();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
