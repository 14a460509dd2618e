#pragma once

#include "FixProposal.h"
#include "PathList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

// Where a texture of an index lies: a loose file or a file of an archive.
struct TexturePlace {
    static constexpr uint32_t kLoose = UINT32_MAX;

    uint32_t archive = kLoose; // the archive's number, kLoose for a loose file
    uint32_t entry = 0;        // a loose file's place in the caller's list of loose paths, or the
                               // file's place in its archive's list of files
    uint32_t layer = 0;        // the layer that holds it; 0 where there is only the Data folder
    bool loaded = true;        // the game loads it (a loose file, or an archive the game loads)

    bool IsLoose() const { return archive == kLoose; }
};

// Every texture name of a check, each with the places that hold it. Names are given as stored
// and kept as the game compares them (GameName: ASCII lower case, '\' for '/'), in a few large
// buffers that go all at once with the index; a name costs no allocation of its own, and a
// loose file's name added by its entry (AddLoose) not even its bytes. The file names are
// indexed as the names are added.
//
// Add may be called from several threads at once. The lookups begin once the index is complete:
// every Add has returned on a thread that has since been joined by (or otherwise synchronised
// with) the looking thread. Lookups may then run side by side.
class CTextureIndex {
public:
    // loose, when given, holds the loose files' paths that AddLoose adds; it must outlive the
    // index and not change meanwhile.
    explicit CTextureIndex(const CPathList* loose = nullptr);
    ~CTextureIndex();
    CTextureIndex(const CTextureIndex&) = delete;
    CTextureIndex& operator=(const CTextureIndex&) = delete;

    // Makes room for about this many names in all, of about this many bytes together, so that
    // the tables need not grow (and hold the old and the new copy while they do).
    void Reserve(size_t names, size_t bytes = 0);
    // Adds a place of a name as stored. The same loose file (entry and layer) is held once, and
    // of several files of one archive with one name only the first (the lowest entry).
    void Add(std::string_view name, const TexturePlace& place);
    // Adds loose file entry of the list the index was made with, in layer, as Add would; the
    // name's bytes are read from the list, not copied.
    void AddLoose(uint32_t entry, uint32_t layer);

    // Calls visit(const TexturePlace&) for each place of a name in game form: loose files in the
    // order of their entries (then layers), then archives in the order of their numbers. False
    // when the index has no such name.
    template <typename Visit> bool VisitName(std::string_view game, const Visit& visit) const {
        const Found found = FindName(game);
        if (!found.found) {
            return false;
        }
        visit(found.first);
        for (uint32_t at = found.more; at != kNone; at = found.links[at].next) {
            visit(found.links[at].place);
        }
        return true;
    }

    using FileNameVisit = std::function<void(std::string_view game, const TexturePlace& place)>;
    // Calls visit with each name in game form whose file name (what follows its last '\') is
    // fileName, once for each of its places in the order VisitName gives them; the names come
    // in no fixed order.
    void VisitFileName(std::string_view fileName, const FileNameVisit& visit) const;

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    // A place of a name after its first.
    struct Link {
        TexturePlace place;
        uint32_t next; // the name's next place, or kNone
    };
    struct Found {
        bool found;
        TexturePlace first;
        const Link* links;
        uint32_t more; // the first link of the places after the first, or kNone
    };
    struct NameShard;
    struct FileNames;

    Found FindName(std::string_view game) const;
    void AddFolded(std::string_view game, const TexturePlace& place, bool borrowed);

    std::unique_ptr<NameShard[]> m_names; // by the hash of the name
    // The file names by their hashes, each with the names that have it, filled as names are
    // added.
    std::unique_ptr<FileNames[]> m_fileNames;
    const CPathList* m_pLoose;
};

// The index as fix proposals look it up: each place spelled as stored by the caller's spelling
// (a loose file's path under the Data folder, a file's name in its archive). The index and what
// the spelling reads must outlive the view.
class CTextureIndexView final : public ITextureIndex {
public:
    using Spelling = std::function<std::string_view(const TexturePlace&)>;

    CTextureIndexView(const CTextureIndex& index, Spelling spelling)
        : m_index(index), m_spelling(std::move(spelling)) {}

    void VisitName(std::string_view name, const IndexedTextureVisit& visit) const override;
    void VisitFileName(std::string_view fileName, const IndexedTextureVisit& visit) const override;

private:
    const CTextureIndex& m_index;
    Spelling m_spelling;
};
