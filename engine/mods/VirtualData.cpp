#include "VirtualData.h"

#include "AsciiCase.h"
#include "Paths.h"
#include "TreeWalk.h"
#include "WorkerThread.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <queue>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace {

constexpr size_t kLookAhead = 16;

// A path as the game compares it.
constexpr char FoldedChar(char c) {
    return c == '\\' ? '/' : AsciiLower(c);
}

uint64_t FoldedHash(std::string_view path) {
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : path) {
        hash = (hash ^ static_cast<uint8_t>(FoldedChar(c))) * 1099511628211ull;
    }
    return hash;
}

bool FoldedEqual(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return FoldedChar(x) == FoldedChar(y); });
}

// One layer's walk, done by whichever thread takes it.
struct Listing {
    std::vector<std::string> paths;
    bool failed = false;
    Failure failure;
    std::exception_ptr error; // memory ran out
};

void ListLayer(const DataLayer& layer, Listing& listing) {
    // The walk enters no link; a layer that is one (a mod kept elsewhere) is entered once here.
    std::string root = layer.folder;
    struct stat info {};
    if (::lstat(root.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::error_code error;
        root = std::filesystem::canonical(root, error).string();
        if (error) {
            listing.failed = true;
            listing.failure = Failure::System(layer.folder, error.value());
            return;
        }
    }
    Failure failure;
    if (ListFileTree(root, nullptr, nullptr, listing.paths, failure) != TreeListing::Unreadable) {
        return;
    }
    listing.failed = true;
    listing.failure = std::move(failure);
    listing.paths.clear();
}

void ListLayers(const std::vector<DataLayer>& layers, int jobs, std::vector<Listing>& listings) {
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next.fetch_add(1); i < layers.size(); i = next.fetch_add(1)) {
            try {
                ListLayer(layers[i], listings[i]);
            } catch (...) {
                listings[i].error = std::current_exception();
            }
        }
    };
    const size_t threads = std::min(layers.size(), static_cast<size_t>(std::max(jobs, 1)));
    RunSideBySide(static_cast<int>(threads), work);
}

// The paths of all layers by their folded form, each the first one added: the top layer's.
// Open addressing over one array, so that a path costs no allocation of its own; a slot keeps
// the high half of its path's hash beside the path's place, so that a probe reads another path
// only when the two hashes agree.
class CFoldedSet {
public:
    CFoldedSet(const std::vector<std::vector<std::string>>& paths, size_t count) : m_paths(paths) {
        size_t capacity = 16;
        while (capacity < count * 2) {
            capacity *= 2;
        }
        m_slots.assign(capacity, kEmpty);
        m_mask = capacity - 1;
    }
    // Asks the memory for the slot a path of that hash looks at first, ahead of its turn.
    void Prefetch(uint64_t hash) const { __builtin_prefetch(&m_slots[hash & m_mask]); }
    // Adds the file, whose path has that FoldedHash, unless a file of the same folded path is
    // there.
    void Insert(CVirtualDataFolder::File file, uint64_t hash,
                std::vector<CVirtualDataFolder::File>& kept) {
        const std::string& path = m_paths[file.layer][file.index];
        const uint64_t tag = hash & ~kPlace;
        for (size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
            const uint64_t held = m_slots[slot];
            if (held == kEmpty) {
                m_slots[slot] = tag | kept.size();
                kept.push_back(file);
                return;
            }
            if ((held & ~kPlace) != tag) {
                continue;
            }
            const CVirtualDataFolder::File other = kept[held & kPlace];
            if (FoldedEqual(m_paths[other.layer][other.index], path)) {
                return;
            }
        }
    }

private:
    static constexpr uint64_t kPlace = 0xFFFFFFFF; // the low half: the place in kept
    static constexpr uint64_t kEmpty = kPlace;     // no file has that place
    const std::vector<std::vector<std::string>>& m_paths;
    std::vector<uint64_t> m_slots;
    size_t m_mask = 0;
};

} // namespace

bool CVirtualDataFolder::Build(std::vector<DataLayer> layers, int jobs, Failure& failure) {
    Merge({}, {});
    std::vector<Listing> listings(layers.size());
    ListLayers(layers, jobs, listings);
    std::vector<std::vector<std::string>> paths;
    paths.reserve(listings.size());
    for (Listing& listing : listings) {
        if (listing.error) {
            std::rethrow_exception(listing.error);
        }
        if (listing.failed) {
            failure = std::move(listing.failure);
            return false;
        }
        paths.push_back(std::move(listing.paths));
    }
    Merge(std::move(layers), std::move(paths));
    return true;
}

void CVirtualDataFolder::Merge(std::vector<DataLayer> layers,
                               std::vector<std::vector<std::string>> listings) {
    m_layers = std::move(layers);
    m_paths = std::move(listings);
    m_files.clear();
    m_models.clear();
    m_archives.clear();
    size_t count = 0;
    for (const std::vector<std::string>& paths : m_paths) {
        count += paths.size();
    }

    // From the top layer down, so that the first of a path is the one that is seen; each
    // layer's kept files follow one another in its (sorted) order.
    std::vector<File> kept;
    kept.reserve(count);
    std::vector<std::pair<size_t, size_t>> runs; // [begin, end) in kept, per layer
    CFoldedSet seen(m_paths, count);
    std::vector<uint64_t> hashes;
    for (size_t layer = m_layers.size(); layer-- > 0;) {
        const size_t begin = kept.size();
        const std::vector<std::string>& paths = m_paths[layer];
        hashes.resize(paths.size());
        std::transform(paths.begin(), paths.end(), hashes.begin(), FoldedHash);
        for (size_t index = 0; index < paths.size(); ++index) {
            // The slots are looked at in no order: each is asked for a few paths ahead.
            if (index + kLookAhead < paths.size()) {
                seen.Prefetch(hashes[index + kLookAhead]);
            }
            if (m_layers[layer].kind == LayerKind::Mod &&
                EqualsIgnoringAsciiCase(paths[index], "meta.ini")) {
                continue;
            }
            seen.Insert({static_cast<uint32_t>(layer), static_cast<uint32_t>(index)}, hashes[index],
                        kept);
        }
        if (kept.size() > begin) {
            runs.emplace_back(begin, kept.size());
        }
    }

    // The sorted runs merged into one order.
    const auto later = [&](const std::pair<size_t, size_t>& a, const std::pair<size_t, size_t>& b) {
        return Path(kept[a.first]) > Path(kept[b.first]);
    };
    std::priority_queue<std::pair<size_t, size_t>, std::vector<std::pair<size_t, size_t>>,
                        decltype(later)>
        heads(later, std::move(runs));
    m_files.reserve(kept.size());
    while (!heads.empty()) {
        auto [at, end] = heads.top();
        heads.pop();
        m_files.push_back(kept[at]);
        if (++at < end) {
            heads.emplace(at, end);
        }
    }
    for (const File file : m_files) {
        const std::string& path = Path(file);
        if (HasNifExtension(path)) {
            m_models.push_back(file);
        } else if (path.find('/') == std::string::npos &&
                   (HasExtension(path, ".bsa") || HasExtension(path, ".ba2"))) {
            m_archives.push_back(file);
        }
    }
}

std::string CVirtualDataFolder::FullPath(File file) const {
    return JoinPath(LayerOf(file).folder, Path(file));
}
