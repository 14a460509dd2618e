#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A texture file that an index holds.
struct IndexedTexture {
    std::string_view name; // as stored: a loose file's path under the Data folder, or folder\file
                           // inside an archive
    bool loaded = true;    // a loose file, or in an archive the game loads
};

using IndexedTextureVisit = std::function<void(const IndexedTexture&)>;

// The textures a check has indexed, as a fix proposal looks them up. Names are given in game
// form (GameName: ASCII lower case, '\' for '/'); both lookups must cost about the same however
// many names the index holds (a hash lookup, never a walk over the names).
class ITextureIndex {
public:
    // Calls visit with every texture whose name in game form is name: loose files first.
    virtual void VisitName(std::string_view name, const IndexedTextureVisit& visit) const = 0;
    // Calls visit with every texture whose file name (what follows the last '\' of its name in
    // game form) is fileName.
    virtual void VisitFileName(std::string_view fileName,
                               const IndexedTextureVisit& visit) const = 0;

protected:
    ~ITextureIndex() = default;
};

// What a fix rule made, or why there is no fix; the texts are plain words, ready for JSON.
inline constexpr const char* kFixPrefix = "prefix";       // "textures\" put in front
inline constexpr const char* kFixJunk = "junk";           // the folders before Data cut off
inline constexpr const char* kFixSlashes = "slashes";     // '/' and doubled separators mended
inline constexpr const char* kFixTwin = "twin";           // the .dds of a .tga, .bmp, .png, .jpg
inline constexpr const char* kFixMoved = "moved";         // the same file name in another folder
inline constexpr const char* kFixAmbiguous = "ambiguous"; // a rule found several candidates
inline constexpr const char* kFixNone = "none";           // no rule found a candidate

// At most this many candidates are listed for an ambiguous rule.
inline constexpr size_t kMaxListedCandidates = 10;

struct FixProposal {
    std::string path;                    // the new path; empty when there is no fix
    const char* why = kFixNone;          // the rule that made path, or kFixAmbiguous, kFixNone
    std::vector<std::string> candidates; // for kFixAmbiguous, in byte order, at most ten
    size_t candidateCount = 0;           // for kFixAmbiguous, all of them, listed or not
};

// A new path for a texture path that leads nowhere the game looks (missing, only in an archive
// the game does not load, or found only with "textures\" in front), when exactly one texture of
// the index fits. The rules are tried in turn and the first that finds any candidate decides:
//
//   prefix   "textures\" in front of the path
//   junk     the path after the last "data\" folder, or from the first "textures\" that has a
//            folder before it (C:\...\Data\textures\x.dds, \textures\x.dds), with
//            "textures\textures\" made one; both cuts are candidates
//   slashes  '/' as '\', doubled separators made one
//   twin     .dds in place of .tga, .bmp, .png or .jpg
//   moved    a texture with the same file name anywhere; of several, the one that shares the
//            most trailing folders with the path
//
// Names compare as the game compares them. A candidate counts only when the game would load it
// and its stored name, spelled with '\', could be written as a new path (path characters only,
// at most 2048 bytes) and differs from the path; the proposed path is that spelling.
FixProposal ProposeFix(std::string_view path, const ITextureIndex& index);
