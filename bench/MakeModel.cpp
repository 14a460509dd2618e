// Writes a generated model file, for measurements where no real model is at hand.
#include "NifLikeData.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: varnhold_make_model OUTPUT SIZE REFERENCES\n");
        return 2;
    }
    const size_t size = std::strtoul(argv[2], nullptr, 10);
    const size_t references = std::strtoul(argv[3], nullptr, 10);
    if (size == 0 || references == 0 || size / references < 128) {
        std::fprintf(stderr, "varnhold_make_model: SIZE must leave 128 bytes per reference\n");
        return 2;
    }
    // The first reference stands half an interval in, so this many intervals hold exactly
    // the requested count.
    const NifLikeData data = MakeNifLikeData(size, size / references, 3);
    if (data.references != references) {
        std::fprintf(stderr, "varnhold_make_model: only %zu references fit\n", data.references);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written =
        std::fwrite(data.bytes.data(), 1, data.bytes.size(), out) == data.bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
