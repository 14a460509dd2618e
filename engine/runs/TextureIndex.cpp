#include "TextureIndex.h"

#include "BsaArchive.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Shards of names, each with a lock of its own: threads that add side by side seldom meet.
constexpr unsigned kShardBits = 8;
constexpr size_t kShards = size_t{1} << kShardBits;
// A shard's blocks of names grow from the first size to the largest, so that a small index
// stays small.
constexpr size_t kFirstBlock = 4 << 10;
constexpr size_t kLargestBlock = 64 << 10;
// Names up to this long are folded on the stack.
constexpr size_t kFoldedOnStack = 512;
constexpr uint32_t kEmptySlot = UINT32_MAX;

uint64_t Hash(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

// The high bits of the hash times a large odd number: every bit of the hash has a say, so
// that the low bits, which place a name within its shard, stay spread in every shard.
uint32_t ShardOf(uint64_t hash) {
    return static_cast<uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - kShardBits));
}

std::string_view FileNameOf(std::string_view game) {
    const size_t slash = game.rfind('\\');
    return slash == std::string_view::npos ? game : game.substr(slash + 1);
}

// The order of a name's places: loose files by entry and layer, then archives by number.
bool Before(const TexturePlace& a, const TexturePlace& b) {
    if (a.IsLoose() != b.IsLoose()) {
        return a.IsLoose();
    }
    if (a.IsLoose()) {
        return std::tie(a.entry, a.layer) < std::tie(b.entry, b.layer);
    }
    return a.archive < b.archive;
}

// One loose file, or one archive (whichever of its files).
bool SamePlace(const TexturePlace& a, const TexturePlace& b) {
    return !Before(a, b) && !Before(b, a);
}

// Names in blocks that never move and go all at once.
class CArena {
public:
    const char* Store(std::string_view text) {
        if (text.empty()) {
            return nullptr;
        }
        if (m_left < text.size()) {
            const size_t size = std::max(m_nextBlock, text.size());
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            m_free = m_blocks.back().get();
            m_left = size;
            m_nextBlock = std::min(m_nextBlock * 2, kLargestBlock);
        }
        char* at = m_free;
        std::memcpy(at, text.data(), text.size());
        m_free += text.size();
        m_left -= text.size();
        return at;
    }

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;
    size_t m_left = 0; // bytes free in the last block
    size_t m_nextBlock = kFirstBlock;
};

// A key in an arena and the chain of links it leads to.
struct Keyed {
    const char* key;
    uint32_t size;
    uint32_t first; // the first link
    uint32_t last;  // the last link

    std::string_view Key() const { return {key, size}; }
};

// Numbers of keys with the low half of their hashes: open addressing, linear probing, never
// more than three quarters full, so that a miss ends soon at an empty slot.
class CSlotTable {
public:
    // Room for count keys in all.
    void MakeRoom(size_t count) {
        if (count * 4 <= m_slots.size() * 3) {
            return;
        }
        size_t size = std::max<size_t>(m_slots.size(), 16);
        while (count * 4 > size * 3) {
            size *= 2;
        }
        std::vector<Slot> slots(size, Slot{0, kEmptySlot});
        for (const Slot& slot : m_slots) {
            if (slot.number != kEmptySlot) {
                size_t at = slot.hash & (size - 1);
                while (slots[at].number != kEmptySlot) {
                    at = (at + 1) & (size - 1);
                }
                slots[at] = slot;
            }
        }
        m_slots.swap(slots);
    }
    // The number of the key with this hash for which matches(number) holds, else kEmptySlot.
    template <typename Matches> uint32_t Find(uint32_t hash, const Matches& matches) const {
        return m_slots.empty() ? kEmptySlot : m_slots[Probe(hash, matches)].number;
    }
    // The slot of that key, else the empty slot where it would go; the room for the key must
    // have been made.
    template <typename Matches> size_t Probe(uint32_t hash, const Matches& matches) const {
        const size_t mask = m_slots.size() - 1;
        size_t at = hash & mask;
        while (m_slots[at].number != kEmptySlot &&
               (m_slots[at].hash != hash || !matches(m_slots[at].number))) {
            at = (at + 1) & mask;
        }
        return at;
    }
    uint32_t NumberAt(size_t slot) const { return m_slots[slot].number; }
    void Put(size_t slot, uint32_t hash, uint32_t number) { m_slots[slot] = {hash, number}; }

private:
    struct Slot {
        uint32_t hash;
        uint32_t number;
    };

    std::vector<Slot> m_slots;
};

// A name that has a file name: its shard and its number there.
struct NameRef {
    uint32_t shard;
    uint32_t name;
    uint32_t next; // the next name with the same file name, or kEmptySlot
};

} // namespace

struct alignas(64) CTextureIndex::NameShard {
    std::mutex mutex;
    CSlotTable table;
    std::vector<Keyed> names;
    std::vector<Link> links;
    CArena arena;

    uint32_t Find(std::string_view game, uint32_t hash) const {
        return table.Find(hash, [&](uint32_t name) { return names[name].Key() == game; });
    }

    // The name's number, and whether it is new.
    std::pair<uint32_t, bool> Add(std::string_view game, uint32_t hash, const TexturePlace& place) {
        table.MakeRoom(names.size() + 1);
        const size_t slot =
            table.Probe(hash, [&](uint32_t name) { return names[name].Key() == game; });
        if (const uint32_t known = table.NumberAt(slot); known != kEmptySlot) {
            AddPlace(names[known], place);
            return {known, false};
        }
        const auto number = static_cast<uint32_t>(names.size());
        const auto link = static_cast<uint32_t>(links.size());
        // The slot is taken last: memory that runs out before leaves no name half made.
        const char* stored = arena.Store(game);
        links.push_back({place, kNone});
        names.push_back({stored, static_cast<uint32_t>(game.size()), link, link});
        table.Put(slot, hash, number);
        return {number, true};
    }

private:
    // Puts place in its order among the name's places, which are almost always in order
    // already (one thread adds the loose files in order, archives in order).
    void AddPlace(Keyed& name, const TexturePlace& place) {
        const auto link = static_cast<uint32_t>(links.size());
        if (Before(links[name.last].place, place)) {
            links.push_back({place, kNone});
            links[name.last].next = link;
            name.last = link;
            return;
        }
        uint32_t previous = kNone;
        uint32_t at = name.first;
        while (Before(links[at].place, place)) {
            previous = at;
            at = links[at].next;
        }
        if (SamePlace(links[at].place, place)) {
            // Of one archive's files with this name, the first.
            if (!place.IsLoose() && place.entry < links[at].place.entry) {
                links[at].place = place;
            }
            return;
        }
        links.push_back({place, at});
        (previous == kNone ? name.first : links[previous].next) = link;
    }
};

struct alignas(64) CTextureIndex::FileShard {
    std::mutex mutex;
    CSlotTable table;
    std::vector<Keyed> fileNames;
    std::vector<NameRef> links;
    CArena arena;

    uint32_t Find(std::string_view fileName, uint32_t hash) const {
        return table.Find(hash, [&](uint32_t file) { return fileNames[file].Key() == fileName; });
    }

    void Add(std::string_view fileName, uint32_t hash, uint32_t shard, uint32_t name) {
        table.MakeRoom(fileNames.size() + 1);
        const size_t slot =
            table.Probe(hash, [&](uint32_t file) { return fileNames[file].Key() == fileName; });
        const auto link = static_cast<uint32_t>(links.size());
        if (const uint32_t known = table.NumberAt(slot); known != kEmptySlot) {
            links.push_back({shard, name, kEmptySlot});
            links[fileNames[known].last].next = link;
            fileNames[known].last = link;
            return;
        }
        const auto number = static_cast<uint32_t>(fileNames.size());
        const char* stored = arena.Store(fileName);
        links.push_back({shard, name, kEmptySlot});
        fileNames.push_back({stored, static_cast<uint32_t>(fileName.size()), link, link});
        table.Put(slot, hash, number);
    }
};

CTextureIndex::CTextureIndex()
    : m_names(std::make_unique<NameShard[]>(kShards)),
      m_fileNames(std::make_unique<FileShard[]>(kShards)) {}

CTextureIndex::~CTextureIndex() = default;

void CTextureIndex::Reserve(size_t names) {
    // A shard's share, with room for the spread between shards.
    const size_t share = names / kShards + names / kShards / 4 + 16;
    for (size_t i = 0; i < kShards; ++i) {
        NameShard& shard = m_names[i];
        const std::lock_guard lock(shard.mutex);
        shard.table.MakeRoom(share);
        shard.names.reserve(share);
        shard.links.reserve(share);
    }
    for (size_t i = 0; i < kShards; ++i) {
        FileShard& shard = m_fileNames[i];
        const std::lock_guard lock(shard.mutex);
        shard.links.reserve(share);
    }
}

void CTextureIndex::Add(std::string_view name, const TexturePlace& place) {
    char onStack[kFoldedOnStack];
    std::unique_ptr<char[]> onHeap;
    char* folded = onStack;
    if (name.size() > sizeof(onStack)) {
        onHeap = std::make_unique_for_overwrite<char[]>(name.size());
        folded = onHeap.get();
    }
    std::transform(name.begin(), name.end(), folded, GameNameChar);
    const std::string_view game(folded, name.size());
    const uint64_t hash = Hash(game);
    const uint32_t shard = ShardOf(hash);
    std::pair<uint32_t, bool> added;
    {
        NameShard& names = m_names[shard];
        const std::lock_guard lock(names.mutex);
        added = names.Add(game, static_cast<uint32_t>(hash), place);
    }
    if (!added.second) {
        return;
    }
    const std::string_view fileName = FileNameOf(game);
    const uint64_t fileHash = Hash(fileName);
    FileShard& files = m_fileNames[ShardOf(fileHash)];
    const std::lock_guard lock(files.mutex);
    files.Add(fileName, static_cast<uint32_t>(fileHash), shard, added.first);
}

CTextureIndex::Chain CTextureIndex::FindName(std::string_view game) const {
    const uint64_t hash = Hash(game);
    const NameShard& shard = m_names[ShardOf(hash)];
    const uint32_t name = shard.Find(game, static_cast<uint32_t>(hash));
    return {shard.links.data(), name == kEmptySlot ? kNone : shard.names[name].first};
}

void CTextureIndex::VisitFileName(std::string_view fileName, const FileNameVisit& visit) const {
    const uint64_t hash = Hash(fileName);
    const FileShard& files = m_fileNames[ShardOf(hash)];
    const uint32_t file = files.Find(fileName, static_cast<uint32_t>(hash));
    if (file == kEmptySlot) {
        return;
    }
    for (uint32_t at = files.fileNames[file].first; at != kEmptySlot; at = files.links[at].next) {
        const NameShard& shard = m_names[files.links[at].shard];
        const Keyed& name = shard.names[files.links[at].name];
        for (uint32_t link = name.first; link != kNone; link = shard.links[link].next) {
            visit(name.Key(), shard.links[link].place);
        }
    }
}

void CTextureIndexView::VisitName(std::string_view name, const IndexedTextureVisit& visit) const {
    m_index.VisitName(name, [&](const TexturePlace& place) {
        visit({m_spelling(place), place.loaded});
    });
}

void CTextureIndexView::VisitFileName(std::string_view fileName,
                                      const IndexedTextureVisit& visit) const {
    m_index.VisitFileName(fileName, [&](std::string_view, const TexturePlace& place) {
        visit({m_spelling(place), place.loaded});
    });
}
