// The virtual Data folder of a mod manager's instance at the size it is built for: 200 mods
// over the game's Data, 100,000 models and 1,000,000 textures in the mods, a fifth of them
// replacing the game's own (half of those spelt in another case). BM_MergeView merges the
// listings in memory; BM_ReadAndBuildView reads the instance and walks every layer on disk
// (the tree is written once into TMPDIR, which takes a while, and removed at the end).

#include "ModOrganizer.h"
#include "VirtualData.h"

#include "Mo2Instance.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kMods = 200;
constexpr int kModels = 500;       // per mod
constexpr int kTextures = 5000;    // per mod
constexpr int kGameModels = 20000; // in the game's Data
constexpr int kGameTextures = 100000;
constexpr int kPerFolder = 400;

std::string Numbered(const char* pattern, int a, int b) {
    char name[96];
    std::snprintf(name, sizeof(name), pattern, a / kPerFolder, b);
    return name;
}

// The names of every layer, lowest first, each in byte order as the walk lists them.
std::vector<std::vector<std::string>> Listings() {
    std::vector<std::vector<std::string>> listings(kMods + 1);
    for (int i = 0; i < kGameModels; ++i) {
        listings[0].push_back(Numbered("meshes/vanilla/f%02d/m%05d.nif", i, i));
    }
    for (int i = 0; i < kGameTextures; ++i) {
        listings[0].push_back(Numbered("textures/vanilla/f%03d/t%06d.dds", i, i));
    }
    for (int mod = 1; mod <= kMods; ++mod) {
        std::vector<std::string>& names = listings[mod];
        for (int i = 0; i < kModels; ++i) {
            const int own = mod * kModels + i;
            // A fifth replace a game model, half of them spelt as another packer spells it.
            if (i % 5 == 0) {
                const int game = (own * 7) % kGameModels;
                names.push_back(Numbered(i % 10 == 0 ? "Meshes/Vanilla/f%02d/M%05d.NIF"
                                                     : "meshes/vanilla/f%02d/m%05d.nif",
                                         game, game));
            } else {
                names.push_back(Numbered(
                    ("meshes/mod" + std::to_string(mod) + "/f%02d/m%05d.nif").c_str(), i, own));
            }
        }
        for (int i = 0; i < kTextures; ++i) {
            const int own = mod * kTextures + i;
            if (i % 5 == 0) {
                const int game = (own * 7) % kGameTextures;
                names.push_back(Numbered(i % 10 == 0 ? "Textures/Vanilla/f%03d/T%06d.DDS"
                                                     : "textures/vanilla/f%03d/t%06d.dds",
                                         game, game));
            } else {
                names.push_back(Numbered(
                    ("textures/mod" + std::to_string(mod) + "/f%02d/t%07d.dds").c_str(), i, own));
            }
        }
        // Two mods may replace the same game file: the listing names it once.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    std::sort(listings[0].begin(), listings[0].end());
    return listings;
}

std::string ModName(int mod) {
    return "Mod " + std::to_string(mod);
}

std::vector<DataLayer> LayersIn(const fs::path& root) {
    std::vector<DataLayer> layers{{"Data", (root / "game/Data").string(), LayerKind::Data}};
    for (int mod = 1; mod <= kMods; ++mod) {
        layers.push_back(
            {ModName(mod), (root / "instance/mods" / ModName(mod)).string(), LayerKind::Mod});
    }
    return layers;
}

void BM_MergeView(benchmark::State& state) {
    const std::vector<std::vector<std::string>> listings = Listings();
    const std::vector<DataLayer> layers = LayersIn("/nowhere");
    size_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<std::string>> copy = listings;
        CVirtualDataFolder view;
        state.ResumeTiming();
        view.Merge(layers, std::move(copy));
        files = view.Files().size();
        benchmark::DoNotOptimize(files);
        state.PauseTiming();
        // The listings go with the view, outside the time.
        { const CVirtualDataFolder gone = std::move(view); }
        state.ResumeTiming();
    }
    state.counters["view files"] = static_cast<double>(files);
}
BENCHMARK(BM_MergeView)->Unit(benchmark::kMillisecond)->Iterations(5);

// The instance on disk, written at the first use and removed at the end.
class CInstanceTree {
public:
    static const fs::path& Root() {
        static const CInstanceTree tree;
        return tree.m_root;
    }
    ~CInstanceTree() {
        std::error_code error;
        fs::remove_all(m_root, error);
    }

private:
    CInstanceTree() {
        std::string pattern = (fs::temp_directory_path() / "varnhold-mods-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a folder from " + pattern);
        }
        m_root = pattern;
        mo2::Spec spec;
        for (int mod = kMods; mod >= 1; --mod) {
            spec.mods.push_back({ModName(mod).insert(0, 1, '+')});
        }
        mo2::WriteInstance(m_root, spec);
        const std::vector<DataLayer> layers = LayersIn(m_root);
        const std::vector<std::vector<std::string>> listings = Listings();
        for (size_t i = 0; i < layers.size(); ++i) {
            std::set<fs::path> folders;
            for (const std::string& name : listings[i]) {
                const fs::path path = fs::path(layers[i].folder) / name;
                if (folders.insert(path.parent_path()).second) {
                    fs::create_directories(path.parent_path());
                }
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd < 0 || ::close(fd) != 0) {
                    throw std::runtime_error("cannot create " + path.string());
                }
            }
        }
    }

    fs::path m_root;
};

void BM_ReadAndBuildView(benchmark::State& state) {
    const fs::path& root = CInstanceTree::Root();
    size_t files = 0;
    size_t models = 0;
    for (auto _ : state) {
        Mo2Instance instance;
        Failure failure;
        CVirtualDataFolder view;
        if (ReadMo2Instance((root / "instance").string(), {}, instance, failure) != Mo2Read::Read ||
            !view.Build(instance.layers, static_cast<int>(state.range(0)), failure)) {
            state.SkipWithError(failure.Text().c_str());
            return;
        }
        files = view.Files().size();
        models = view.Models().size();
    }
    state.counters["view files"] = static_cast<double>(files);
    state.counters["view models"] = static_cast<double>(models);
}
BENCHMARK(BM_ReadAndBuildView)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(4)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
