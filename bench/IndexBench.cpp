// The texture index of a check at the sizes it is built for: 100,000 and 1,000,000 loose
// texture names (textures/loose/000/000123.dds, folders of 1,000) added by 1 and 6 threads,
// each thread a run of the list, by their entries in it as the check adds them (names and file
// names indexed together), the index made, filled and freed in the time; then 1,000,000 lookups
// by name (a quarter of them misses) and by file name.

#include "TextureIndex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kLookUps = 1000000;

// The loose paths as the walk lists them.
const CPathList& LoosePaths(size_t count) {
    static CPathList paths;
    if (paths.Size() != count) {
        paths = CPathList();
        for (size_t i = 0; i < count; ++i) {
            char name[80];
            std::snprintf(name, sizeof(name), "textures/loose/%03zu/%06zu.dds", i / 1000, i);
            paths.Append(name);
        }
    }
    return paths;
}

void Fill(CTextureIndex& index, const CPathList& paths, size_t threads) {
    index.Reserve(paths.Size());
    const auto add = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            index.AddLoose(static_cast<uint32_t>(i), 0);
        }
    };
    std::vector<std::thread> workers;
    const size_t share = (paths.Size() + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t) {
        workers.emplace_back(add, std::min(t * share, paths.Size()),
                             std::min((t + 1) * share, paths.Size()));
    }
    add(0, std::min(share, paths.Size()));
    for (std::thread& worker : workers) {
        worker.join();
    }
}

void BM_BuildIndex(benchmark::State& state) {
    const CPathList& paths = LoosePaths(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        CTextureIndex index(&paths);
        Fill(index, paths, static_cast<size_t>(state.range(1)));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildIndex)
    ->ArgNames({"names", "threads"})
    ->ArgsProduct({{100000, 1000000}, {1, 6}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Game forms in a shuffled order, every name of the index as often as fits, every fourth a
// name it does not hold.
std::vector<std::string> LookUps(const CPathList& paths, bool fileNames) {
    std::vector<std::string> names(kLookUps);
    std::mt19937 random(7);
    for (size_t i = 0; i < kLookUps; ++i) {
        std::string name(paths[random() % paths.Size()]);
        std::replace(name.begin(), name.end(), '/', '\\');
        if (i % 4 == 3) {
            name.insert(name.size() - 4, "_n");
        }
        names[i] = fileNames ? name.substr(name.rfind('\\') + 1) : name;
    }
    return names;
}

void BM_LookUp(benchmark::State& state) {
    const CPathList& paths = LoosePaths(static_cast<size_t>(state.range(0)));
    CTextureIndex index(&paths);
    Fill(index, paths, 1);
    const bool fileNames = state.range(1) != 0;
    const std::vector<std::string> names = LookUps(paths, fileNames);
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const std::string& name : names) {
            if (fileNames) {
                index.VisitFileName(name, [&](std::string_view, const TexturePlace&) { ++found; });
            } else {
                index.VisitName(name, [&](const TexturePlace&) { ++found; });
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kLookUps));
}
BENCHMARK(BM_LookUp)
    ->ArgNames({"names", "by_file_name"})
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace
