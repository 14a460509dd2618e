// Writes an archive of many small texture files, for bench/check-vs-batch.sh: an index of
// archived names as large as a game's. A BSA by default; "ba2" makes a BA2 texture archive of
// the same names, as Fallout 4 keeps its textures.
//
// "models" makes a BSA of FILES models instead, for bench/against-floor.sh: the MODEL files in
// turn, named meshes\mK\N-NAME (folders of 200, N counted from START).
#include "Ba2Writer.h"
#include "BsaWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

int WriteModels(const char* output, size_t count, size_t start, char** models, size_t kinds) {
    std::vector<std::string> bytes(kinds);
    std::vector<std::string> names(kinds);
    for (size_t k = 0; k < kinds; ++k) {
        std::ifstream in(models[k], std::ios::binary);
        bytes[k].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const std::string_view path = models[k];
        names[k] = path.substr(path.rfind('/') + 1);
    }
    std::vector<bsa::File> files;
    files.reserve(count);
    for (size_t i = start; i < start + count; ++i) {
        const size_t kind = i % kinds;
        files.push_back(
            {"meshes\\m" + std::to_string(i / 200) + "\\" + std::to_string(i) + "-" + names[kind],
             bytes[kind], false});
    }
    const std::string archive = bsa::Write(files, {kBsaOblivion, false, false}).Text();
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    if (!out.flush()) {
        std::perror(output);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 5 && std::string_view(argv[3]) == "models") {
        return WriteModels(argv[1], std::strtoul(argv[2], nullptr, 10),
                           std::strtoul(argv[4], nullptr, 10), argv + 5,
                           static_cast<size_t>(argc - 5));
    }
    if (argc != 3 && !(argc == 4 && (std::string_view(argv[3]) == "bsa" ||
                                     std::string_view(argv[3]) == "ba2"))) {
        std::fprintf(stderr, "usage: varnhold_make_archive OUTPUT FILES [bsa|ba2]\n"
                             "       varnhold_make_archive OUTPUT FILES models START MODEL...\n");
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
