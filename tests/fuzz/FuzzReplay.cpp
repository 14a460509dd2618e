// Runs the fuzz target without libFuzzer: on the files named on the command line (inputs a
// fuzzing run saved), or on the built-in seeds and every prefix of them. --write-seeds DIR
// writes the seeds as files, to start a fuzzing corpus.
#include "FuzzSeeds.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int WriteSeeds(const std::string& folder) {
    const std::vector<std::vector<uint8_t>> seeds = FuzzSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = folder + "/seed-" + std::to_string(i);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[i].data()),
                  static_cast<std::streamsize>(seeds[i].size()));
        if (!out.flush()) {
            std::fprintf(stderr, "varnhold_fuzz_replay: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("wrote %zu seeds to %s\n", seeds.size(), folder.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--write-seeds") {
        if (args.size() != 2) {
            std::fprintf(stderr, "usage: varnhold_fuzz_replay [--write-seeds DIR | FILE...]\n");
            return 2;
        }
        return WriteSeeds(args[1]);
    }
    size_t runs = 0;
    if (args.empty()) {
        // Every prefix puts each reference in turn at the end of the buffer, where the
        // bounds checks matter.
        for (const std::vector<uint8_t>& seed : FuzzSeeds()) {
            for (size_t length = 0; length <= seed.size(); ++length) {
                LLVMFuzzerTestOneInput(seed.data(), length);
                ++runs;
            }
        }
    }
    for (const std::string& path : args) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "varnhold_fuzz_replay: cannot read %s\n", path.c_str());
            return 1;
        }
        const std::vector<uint8_t> input{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    std::printf("varnhold_fuzz_replay: %zu inputs passed\n", runs);
    return 0;
}
