// Writes a BSA archive of many small texture files, for bench/check-vs-batch.sh: an index of
// archived names as large as a game's.
#include "BsaWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: varnhold_make_archive OUTPUT FILES\n");
        return 2;
    }
    const size_t count = std::strtoul(argv[2], nullptr, 10);
    std::vector<bsa::File> files;
    files.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "textures\\archived\\%02zu\\%06zu.dds", i % 100, i);
        files.push_back({name, "DDS", false});
    }
    const std::string bytes = bsa::Write(files, {kBsaOblivion, false, false}).Text();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
