#include "FixProposal.h"

#include "BsaArchive.h"
#include "TextureScanner.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

constexpr std::string_view kTextures = "textures\\";
constexpr std::string_view kData = "data\\";
constexpr std::string_view kTwinExtension = ".dds";
constexpr std::string_view kTwinnedExtensions[] = {".tga", ".bmp", ".png", ".jpg"};

// One texture of the index that a rule found.
struct Candidate {
    std::string game; // its name in game form
    std::string path; // its stored name as a new path
};

// The stored name spelled as a new path, '\' for '/'; empty when it could not be written, so
// that a later scan of the model would still find every path after it.
std::string Spell(std::string_view stored) {
    if (stored.empty() || stored.size() > static_cast<size_t>(kMaxTexturePathLength)) {
        return {};
    }
    std::string path(stored);
    std::replace(path.begin(), path.end(), '/', '\\');
    if (!std::all_of(path.begin(), path.end(),
                     [](char c) { return IsPathChar(static_cast<uint8_t>(c)); })) {
        return {};
    }
    return path;
}

bool AtFolderStart(std::string_view name, size_t pos) {
    return pos == 0 || name[pos - 1] == '\\';
}

std::string SingleSeparators(std::string_view game) {
    std::string single;
    single.reserve(game.size());
    for (const char c : game) {
        if (c != '\\' || single.empty() || single.back() != '\\') {
            single += c;
        }
    }
    return single;
}

// "textures\textures\" as one folder, wherever it starts a folder; true when there was any.
bool MergeTexturesTwice(std::string& name) {
    constexpr std::string_view kTwice = "textures\\textures\\";
    bool merged = false;
    size_t pos = 0;
    while ((pos = name.find(kTwice, pos)) != std::string::npos) {
        if (AtFolderStart(name, pos)) {
            // The same place again: a third may follow.
            name.erase(pos, kTextures.size());
            merged = true;
        } else {
            ++pos;
        }
    }
    return merged;
}

// The folders of a name in game form, without its file name and empty folders.
std::vector<std::string_view> Folders(std::string_view game) {
    std::vector<std::string_view> folders;
    size_t start = 0;
    for (size_t end = game.find('\\'); end != std::string_view::npos;
         start = end + 1, end = game.find('\\', start)) {
        if (end > start) {
            folders.push_back(game.substr(start, end - start));
        }
    }
    return folders;
}

size_t SharedTrailingFolders(const std::vector<std::string_view>& a,
                             const std::vector<std::string_view>& b) {
    const auto mismatch = std::mismatch(a.rbegin(), a.rend(), b.rbegin(), b.rend());
    return static_cast<size_t>(mismatch.first - a.rbegin());
}

class CProposer {
public:
    CProposer(std::string_view path, const ITextureIndex& index)
        : m_path(path), m_game(GameName(path)), m_single(SingleSeparators(m_game)), m_index(index) {
    }

    FixProposal Propose() const;

private:
    // Spells texture as a candidate; false when it is none: not loaded by the game, not
    // writable as a new path, or the path itself.
    bool Take(const IndexedTexture& texture, Candidate& candidate) const {
        if (!texture.loaded) {
            return false;
        }
        candidate.path = Spell(texture.name);
        return !candidate.path.empty() && candidate.path != m_path;
    }
    // Adds the texture named game (in game form) when the index holds one that counts; of
    // several spellings the first found.
    void LookUp(std::string game, std::vector<Candidate>& found) const {
        if (std::any_of(found.begin(), found.end(),
                        [&](const Candidate& known) { return known.game == game; })) {
            return;
        }
        Candidate candidate;
        m_index.VisitName(game, [&](const IndexedTexture& texture) {
            if (candidate.path.empty()) {
                Take(texture, candidate);
            }
        });
        if (!candidate.path.empty()) {
            candidate.game = std::move(game);
            found.push_back(std::move(candidate));
        }
    }
    // Each rule's candidates, in the order the rules are tried.
    std::vector<Candidate> Prefix() const;
    std::vector<Candidate> Junk() const;
    std::vector<Candidate> Slashes() const;
    std::vector<Candidate> Twin() const;
    std::vector<Candidate> Moved() const;

    std::string_view m_path;
    std::string m_game;   // the path in game form
    std::string m_single; // that with doubled separators made one
    const ITextureIndex& m_index;
};

std::vector<Candidate> CProposer::Prefix() const {
    std::vector<Candidate> found;
    if (!m_game.starts_with(kTextures)) {
        LookUp(std::string(kTextures) + m_game, found);
    }
    return found;
}

std::vector<Candidate> CProposer::Junk() const {
    std::vector<std::string> cuts;
    size_t data = m_single.rfind(kData);
    while (data != std::string::npos && !AtFolderStart(m_single, data)) {
        data = data == 0 ? std::string::npos : m_single.rfind(kData, data - 1);
    }
    if (data != std::string::npos) {
        cuts.push_back(m_single.substr(data + kData.size()));
    }
    if (const size_t textures = m_single.find("\\textures\\"); textures != std::string::npos) {
        cuts.push_back(m_single.substr(textures + 1));
    }
    if (cuts.empty()) {
        cuts.push_back(m_single);
        if (!MergeTexturesTwice(cuts.back())) {
            return {};
        }
    }
    std::vector<Candidate> found;
    for (std::string& cut : cuts) {
        MergeTexturesTwice(cut);
        LookUp(std::move(cut), found);
    }
    return found;
}

std::vector<Candidate> CProposer::Slashes() const {
    std::vector<Candidate> found;
    if (m_single != m_game || m_path.find('/') != std::string_view::npos) {
        LookUp(m_single, found);
    }
    return found;
}

std::vector<Candidate> CProposer::Twin() const {
    std::vector<Candidate> found;
    for (const std::string_view extension : kTwinnedExtensions) {
        if (m_game.ends_with(extension)) {
            LookUp(m_game.substr(0, m_game.size() - extension.size()) + std::string(kTwinExtension),
                   found);
        }
    }
    return found;
}

std::vector<Candidate> CProposer::Moved() const {
    const size_t slash = m_game.rfind('\\');
    const std::string_view fileName =
        std::string_view(m_game).substr(slash == std::string::npos ? 0 : slash + 1);
    const std::vector<std::string_view> folders = Folders(m_single);
    std::vector<Candidate> found;
    size_t most = 0;
    m_index.VisitFileName(fileName, [&](const IndexedTexture& texture) {
        Candidate candidate;
        if (!Take(texture, candidate)) {
            return;
        }
        candidate.game = GameName(texture.name);
        if (candidate.game == m_game) {
            return;
        }
        const size_t shared = SharedTrailingFolders(folders, Folders(candidate.game));
        if (shared < most) {
            return;
        }
        if (shared > most) {
            found.clear();
            most = shared;
        }
        found.push_back(std::move(candidate));
    });
    // One texture in several places (loose and in archives) is one candidate, spelled as found
    // first; sorted rather than compared pair by pair, as a common file name can stand in
    // thousands of folders.
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.game < b.game; });
    found.erase(
        std::unique(found.begin(), found.end(),
                    [](const Candidate& a, const Candidate& b) { return a.game == b.game; }),
        found.end());
    return found;
}

FixProposal CProposer::Propose() const {
    using Rule = std::vector<Candidate> (CProposer::*)() const;
    const std::pair<const char*, Rule> rules[] = {
        {kFixPrefix, &CProposer::Prefix},   {kFixJunk, &CProposer::Junk},
        {kFixSlashes, &CProposer::Slashes}, {kFixTwin, &CProposer::Twin},
        {kFixMoved, &CProposer::Moved},
    };
    FixProposal proposal;
    for (const auto& [why, rule] : rules) {
        std::vector<Candidate> found = (this->*rule)();
        if (found.size() == 1) {
            proposal.path = std::move(found.front().path);
            proposal.why = why;
            return proposal;
        }
        if (found.size() > 1) {
            std::sort(found.begin(), found.end(),
                      [](const Candidate& a, const Candidate& b) { return a.path < b.path; });
            proposal.why = kFixAmbiguous;
            proposal.candidateCount = found.size();
            for (size_t i = 0; i < found.size() && i < kMaxListedCandidates; ++i) {
                proposal.candidates.push_back(std::move(found[i].path));
            }
            return proposal;
        }
    }
    return proposal;
}

} // namespace

FixProposal ProposeFix(std::string_view path, const ITextureIndex& index) {
    return CProposer(path, index).Propose();
}
