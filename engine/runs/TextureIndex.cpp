#include "TextureIndex.h"

#include "BsaArchive.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Shards of names, each with a lock of its own: threads that add side by side seldom meet.
constexpr unsigned kShardBits = 8;
constexpr size_t kShards = size_t{1} << kShardBits;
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

// Of one archive's files with one name the first is held, whichever thread came first.
bool TakesOver(const TexturePlace& place, const TexturePlace& held) {
    return !place.IsLoose() && place.entry < held.entry;
}

// Each shard keeps its names as records in one buffer of 32-bit words, which grows by doubling
// and goes at once with the index: a record is found by its offset, and a lookup reads the
// name and its first place from the same few bytes. A name's record: its size and flags, the
// first link of its further places, its first place (archive, entry, layer; whether the game
// loads it is a flag), the next name with the same file name, then its bytes. A loose file's
// name added by its entry keeps no bytes (a flag says so), as the caller's list holds them;
// its first place is always a loose file of that list.
constexpr size_t kNameSize = 0;
constexpr size_t kNameMore = 1;
constexpr size_t kNamePlace = 2;
constexpr size_t kNameSameFile = 5;
constexpr size_t kNameBytes = 6;
constexpr uint32_t kBorrowed = 0x80000000u; // flags of a name's size word
constexpr uint32_t kUnloaded = 0x40000000u;
constexpr uint32_t kSizeBits = 0x00ffffffu;
// A name as the names of a file name refer to it: its shard in the high byte, its record in
// the bits below.
constexpr unsigned kRecordBits = 24;
constexpr uint32_t kRecordMask = (uint32_t{1} << kRecordBits) - 1;
// A file name's record: its size, the last of its names added, then its bytes.
constexpr size_t kFileSize = 0;
constexpr size_t kFileFirst = 1;
constexpr size_t kFileBytes = 2;

std::string_view TextAt(const std::vector<uint32_t>& words, uint32_t record, size_t size,
                        size_t bytes) {
    return {reinterpret_cast<const char*>(words.data() + record + bytes),
            words[record + size] & kSizeBits};
}

// Appends a record of header words followed by text; its offset.
uint32_t PutRecord(std::vector<uint32_t>& words, size_t header, std::string_view text) {
    const size_t at = words.size();
    words.resize(at + header + (text.size() + 3) / 4);
    if (!text.empty()) {
        std::memcpy(words.data() + at + header, text.data(), text.size());
    }
    return static_cast<uint32_t>(at);
}

// The first place of the name whose record begins at words.
TexturePlace PlaceAt(const uint32_t* words) {
    return {words[kNamePlace], words[kNamePlace + 1], words[kNamePlace + 2],
            (words[kNameSize] & kUnloaded) == 0};
}

void PutPlace(uint32_t* words, const TexturePlace& place) {
    words[kNamePlace] = place.archive;
    words[kNamePlace + 1] = place.entry;
    words[kNamePlace + 2] = place.layer;
    words[kNameSize] = (words[kNameSize] & ~kUnloaded) | (place.loaded ? 0 : kUnloaded);
}

// A stored name folded into game form: in onStack when it fits, else in onHeap.
template <size_t kRoom>
std::string_view Fold(std::string_view name, char (&onStack)[kRoom],
                      std::unique_ptr<char[]>& onHeap) {
    char* folded = onStack;
    if (name.size() > kRoom) {
        onHeap = std::make_unique_for_overwrite<char[]>(name.size());
        folded = onHeap.get();
    }
    std::transform(name.begin(), name.end(), folded, GameNameChar);
    return {folded, name.size()};
}

// Numbers of keys with the low half of their hashes: open addressing, linear probing, never
// more than three quarters full, so that a miss ends soon at an empty slot. The table has just
// the size that needs (a hash picks its slot by multiplication, not by a mask of a power of
// two), so that it takes less room in the cache.
class CSlotTable {
public:
    // Room for count keys in all.
    void MakeRoom(size_t count) {
        if (count * 4 <= m_slots.size() * 3) {
            return;
        }
        const size_t size = std::max({count * 4 / 3 + 1, m_slots.size() * 2, size_t{16}});
        std::vector<Slot> slots(size, Slot{0, kEmptySlot});
        for (const Slot& slot : m_slots) {
            if (slot.number != kEmptySlot) {
                size_t at = Start(slot.hash, size);
                while (slots[at].number != kEmptySlot) {
                    at = at + 1 == size ? 0 : at + 1;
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
        const size_t size = m_slots.size();
        size_t at = Start(hash, size);
        while (m_slots[at].number != kEmptySlot &&
               (m_slots[at].hash != hash || !matches(m_slots[at].number))) {
            at = at + 1 == size ? 0 : at + 1;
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

    static size_t Start(uint32_t hash, size_t size) {
        return static_cast<size_t>((static_cast<uint64_t>(hash) * size) >> 32);
    }

    std::vector<Slot> m_slots;
};

} // namespace

struct alignas(64) CTextureIndex::NameShard {
    std::mutex mutex;
    CSlotTable table;
    std::vector<uint32_t> records;
    std::vector<Link> links;
    size_t names = 0;
    const CPathList* loose = nullptr; // where the names kept without bytes are

    bool Borrowed(uint32_t record) const { return (records[record + kNameSize] & kBorrowed) != 0; }
    // The name as stored: in game form, or as the loose file's path spells it when borrowed.
    std::string_view StoredAt(uint32_t record) const {
        if (Borrowed(record)) {
            return (*loose)[PlaceAt(&records[record]).entry];
        }
        return TextAt(records, record, kNameSize, kNameBytes);
    }
    bool Matches(uint32_t record, std::string_view game) const {
        const std::string_view stored = StoredAt(record);
        if (!Borrowed(record)) {
            return stored == game;
        }
        return stored.size() == game.size() &&
               std::equal(stored.begin(), stored.end(), game.begin(),
                          [](char a, char b) { return GameNameChar(a) == b; });
    }
    // The name in game form, folded into onHeap when borrowed.
    std::string_view NameAt(uint32_t record, std::unique_ptr<char[]>& onHeap) const {
        if (!Borrowed(record)) {
            return StoredAt(record);
        }
        const std::string_view stored = StoredAt(record);
        onHeap = std::make_unique_for_overwrite<char[]>(stored.size());
        std::transform(stored.begin(), stored.end(), onHeap.get(), GameNameChar);
        return {onHeap.get(), stored.size()};
    }
    uint32_t Find(std::string_view game, uint32_t hash) const {
        return table.Find(hash, [&](uint32_t record) { return Matches(record, game); });
    }

    // Adds a place of a name in game form; borrowed keeps no bytes, the place being a loose
    // file of the list. The record of a name that was not there, else kNone.
    uint32_t Add(std::string_view game, uint32_t hash, const TexturePlace& place, bool borrowed) {
        table.MakeRoom(names + 1);
        const size_t slot =
            table.Probe(hash, [&](uint32_t record) { return Matches(record, game); });
        if (const uint32_t known = table.NumberAt(slot); known != kEmptySlot) {
            AddPlace(known, place);
            return kNone;
        }
        // A name or a shard too large to be referred to is memory the index cannot have.
        if (game.size() > kSizeBits ||
            records.size() + kNameBytes + (borrowed ? 0 : (game.size() + 3) / 4) > kRecordMask) {
            throw std::bad_alloc();
        }
        // The slot is taken last: memory that runs out before leaves no name half made.
        const uint32_t record = PutRecord(records, kNameBytes, borrowed ? "" : game);
        records[record + kNameSize] =
            static_cast<uint32_t>(game.size()) | (borrowed ? kBorrowed : 0);
        records[record + kNameMore] = kNone;
        records[record + kNameSameFile] = kNone;
        PutPlace(&records[record], place);
        table.Put(slot, hash, record);
        ++names;
        return record;
    }

private:
    // Puts place in its order among the name's places, which are almost always in order
    // already (one thread adds the loose files in order, another the archives in order).
    void AddPlace(uint32_t record, const TexturePlace& place) {
        uint32_t* words = &records[record];
        const TexturePlace first = PlaceAt(words);
        const auto link = static_cast<uint32_t>(links.size());
        if (SamePlace(first, place)) {
            if (TakesOver(place, first)) {
                PutPlace(words, place);
            }
            return;
        }
        if (Before(place, first)) {
            links.push_back({first, words[kNameMore]});
            words[kNameMore] = link;
            PutPlace(words, place);
            return;
        }
        uint32_t previous = kNone;
        uint32_t at = words[kNameMore];
        while (at != kNone && Before(links[at].place, place)) {
            previous = at;
            at = links[at].next;
        }
        if (at != kNone && SamePlace(links[at].place, place)) {
            if (TakesOver(place, links[at].place)) {
                links[at].place = place;
            }
            return;
        }
        links.push_back({place, at});
        (previous == kNone ? words[kNameMore] : links[previous].next) = link;
    }
};

struct alignas(64) CTextureIndex::FileNames {
    std::mutex mutex;
    CSlotTable table;
    std::vector<uint32_t> records;
    size_t count = 0;

    std::string_view FileNameAt(uint32_t record) const {
        return TextAt(records, record, kFileSize, kFileBytes);
    }
    uint32_t Find(std::string_view fileName, uint32_t hash) const {
        return table.Find(hash, [&](uint32_t record) { return FileNameAt(record) == fileName; });
    }

    // Makes name (a shard and record, as kRecordBits says) the file name's last name added;
    // the one added before it, which it is to link to, or kNone.
    uint32_t Add(std::string_view fileName, uint32_t hash, uint32_t name) {
        table.MakeRoom(count + 1);
        const size_t slot =
            table.Probe(hash, [&](uint32_t record) { return FileNameAt(record) == fileName; });
        if (const uint32_t known = table.NumberAt(slot); known != kEmptySlot) {
            return std::exchange(records[known + kFileFirst], name);
        }
        const uint32_t record = PutRecord(records, kFileBytes, fileName);
        records[record + kFileSize] = static_cast<uint32_t>(fileName.size());
        records[record + kFileFirst] = name;
        table.Put(slot, hash, record);
        ++count;
        return kNone;
    }
};

CTextureIndex::CTextureIndex(const CPathList* loose)
    : m_names(std::make_unique<NameShard[]>(kShards)),
      m_fileNames(std::make_unique<FileNames[]>(kShards)), m_pLoose(loose) {
    for (size_t i = 0; i < kShards; ++i) {
        m_names[i].loose = loose;
    }
}

CTextureIndex::~CTextureIndex() = default;

void CTextureIndex::Reserve(size_t names, size_t bytes) {
    // A shard's share, with room for the spread between shards; the records grow as they must.
    const size_t share = names / kShards + names / kShards / 4 + 16;
    const size_t words = share * kNameBytes + (bytes / kShards + bytes / kShards / 4) / 4 + share;
    for (size_t i = 0; i < kShards; ++i) {
        NameShard& shard = m_names[i];
        const std::lock_guard lock(shard.mutex);
        shard.table.MakeRoom(share);
        shard.records.reserve(words);
    }
    // Many names may share a few file names: their tables grow with the file names found.
}

void CTextureIndex::Add(std::string_view name, const TexturePlace& place) {
    char onStack[kFoldedOnStack];
    std::unique_ptr<char[]> onHeap;
    AddFolded(Fold(name, onStack, onHeap), place, false);
}

void CTextureIndex::AddLoose(uint32_t entry, uint32_t layer) {
    char onStack[kFoldedOnStack];
    std::unique_ptr<char[]> onHeap;
    AddFolded(Fold((*m_pLoose)[entry], onStack, onHeap), {TexturePlace::kLoose, entry, layer, true},
              true);
}

void CTextureIndex::AddFolded(std::string_view game, const TexturePlace& place, bool borrowed) {
    const uint64_t hash = Hash(game);
    const uint32_t number = ShardOf(hash);
    NameShard& shard = m_names[number];
    const std::lock_guard lock(shard.mutex);
    const uint32_t record = shard.Add(game, static_cast<uint32_t>(hash), place, borrowed);
    if (record == kNone) {
        return;
    }
    // A new name's file name is indexed as it comes, by the thread that adds it, under both
    // locks (the name's first, always, so that no two threads wait for each other): the name's
    // record takes the link to the file name's name before it.
    const std::string_view fileName = FileNameOf(game);
    const uint64_t fileHash = Hash(fileName);
    FileNames& files = m_fileNames[ShardOf(fileHash)];
    const std::lock_guard filesLock(files.mutex);
    shard.records[record + kNameSameFile] =
        files.Add(fileName, static_cast<uint32_t>(fileHash), number << kRecordBits | record);
}

CTextureIndex::Found CTextureIndex::FindName(std::string_view game) const {
    const uint64_t hash = Hash(game);
    const NameShard& shard = m_names[ShardOf(hash)];
    const uint32_t record = shard.Find(game, static_cast<uint32_t>(hash));
    if (record == kEmptySlot) {
        return {false, {}, nullptr, kNone};
    }
    const uint32_t* words = &shard.records[record];
    return {true, PlaceAt(words), shard.links.data(), words[kNameMore]};
}

void CTextureIndex::VisitFileName(std::string_view fileName, const FileNameVisit& visit) const {
    const uint64_t hash = Hash(fileName);
    const FileNames& files = m_fileNames[ShardOf(hash)];
    const uint32_t file = files.Find(fileName, static_cast<uint32_t>(hash));
    if (file == kEmptySlot) {
        return;
    }
    for (uint32_t name = files.records[file + kFileFirst]; name != kNone;) {
        const NameShard& shard = m_names[name >> kRecordBits];
        const uint32_t record = name & kRecordMask;
        std::unique_ptr<char[]> onHeap;
        const std::string_view game = shard.NameAt(record, onHeap);
        visit(game, PlaceAt(&shard.records[record]));
        for (uint32_t link = shard.records[record + kNameMore]; link != kNone;
             link = shard.links[link].next) {
            visit(game, shard.links[link].place);
        }
        name = shard.records[record + kNameSameFile];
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
