// The texture index of a check at the sizes it is built for: 100,000 and 1,000,000 loose
// texture names (textures/loose/000/000123.dds, folders of 1,000) added by 1 and 6 threads,
// each thread a run of the list as a folder walk hands them over, the index made, filled and
// freed in the time; then 1,000,000 lookups by name (a quarter of them misses) and by file name,
// and the indexing of the file names that the first lookup by a file name does.

#include "TextureIndex.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kLookUps = 1000000;

// The loose paths as the walk lists them.
const std::vector<std::string>& LoosePaths(size_t count) {
    static std::vector<std::string> paths;
    if (paths.size() != count) {
        paths.resize(count);
        for (size_t i = 0; i < count; ++i) {
            char name[80];
            std::snprintf(name, sizeof(name), "textures/loose/%03zu/%06zu.dds", i / 1000, i);
            paths[i] = name;
        }
    }
    return paths;
}

void Fill(CTextureIndex& index, const std::vector<std::string>& paths, size_t threads) {
    index.Reserve(paths.size());
    const auto add = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            index.Add(paths[i], {TexturePlace::kLoose, static_cast<uint32_t>(i)});
        }
    };
    std::vector<std::thread> workers;
    const size_t share = (paths.size() + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t) {
        workers.emplace_back(add, std::min(t * share, paths.size()),
                             std::min((t + 1) * share, paths.size()));
    }
    add(0, std::min(share, paths.size()));
    for (std::thread& worker : workers) {
        worker.join();
    }
}

void BM_BuildIndex(benchmark::State& state) {
    const std::vector<std::string>& paths = LoosePaths(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        CTextureIndex index;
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
std::vector<std::string> LookUps(const std::vector<std::string>& paths, bool fileNames) {
    std::vector<std::string> names(kLookUps);
    std::mt19937 random(7);
    for (size_t i = 0; i < kLookUps; ++i) {
        std::string name = paths[random() % paths.size()];
        std::replace(name.begin(), name.end(), '/', '\\');
        if (i % 4 == 3) {
            name.insert(name.size() - 4, "_n");
        }
        names[i] = fileNames ? name.substr(name.rfind('\\') + 1) : name;
    }
    return names;
}

void BM_LookUp(benchmark::State& state) {
    const std::vector<std::string>& paths = LoosePaths(static_cast<size_t>(state.range(0)));
    CTextureIndex index;
    Fill(index, paths, 1);
    const bool fileNames = state.range(1) != 0;
    const std::vector<std::string> names = LookUps(paths, fileNames);
    // The file names are indexed at the first lookup by one, measured on its own below.
    index.VisitFileName({}, [](std::string_view, const TexturePlace&) {});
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

// The first lookup by a file name, which indexes the file names of every name.
void BM_IndexFileNames(benchmark::State& state) {
    const std::vector<std::string>& paths = LoosePaths(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto index = std::make_unique<CTextureIndex>();
        Fill(*index, paths, 1);
        state.ResumeTiming();
        index->VisitFileName("000123.dds", [](std::string_view, const TexturePlace&) {});
        state.PauseTiming();
        index.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IndexFileNames)
    ->ArgNames({"names"})
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

} // namespace
