/*
 * Checks the index that maps a texture's name, in the form the game uses, to the places holding
 * it: loose files, perhaps in several layers, and files in archives. The helpers turn places into
 * short texts so that content and order are compared together, and the first two tests add loose
 * files both by name and by their entry in a path list, which must give the same answers. Further
 * tests fill one index from eight threads at once and look at it through the view that gives
 * stored spellings to the search for fixes. Adding is finished, and its threads joined, before
 * lookups begin.
 */
#include "TextureIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// A place as the tests write it: "loose 3", "loose 3 layer 1", "archive 2 file 5 unloaded".
std::string Text(const TexturePlace& place) {
    std::string text = place.IsLoose() ? "loose " + std::to_string(place.entry)
                                       : "archive " + std::to_string(place.archive) + " file " +
                                             std::to_string(place.entry);
    // Layer 0 and a loaded archive are the usual case and are left out, so "loose 4" and "loose 4
    // layer 2" are two different places.
    if (place.layer != 0) {
        text += " layer " + std::to_string(place.layer);
    }
    return place.loaded ? text : text + " unloaded";
}

// Gives the places in the order the index visits them. It also checks on each lookup that
// VisitName returns true exactly when it called back at least once.
std::vector<std::string> Places(const CTextureIndex& index, std::string_view game) {
    std::vector<std::string> places;
    const bool found =
        index.VisitName(game, [&](const TexturePlace& place) { places.push_back(Text(place)); });
    EXPECT_EQ(found, !places.empty());
    return places;
}

// Every name with the file name and its places: the names in byte order, as they come in no
// fixed order, the places of each as the index gives them.
std::vector<std::string> WithFileName(const CTextureIndex& index, std::string_view fileName) {
    std::vector<std::pair<std::string, std::string>> found;
    index.VisitFileName(fileName, [&](std::string_view game, const TexturePlace& place) {
        // The name arrives as a view and is copied into a string here, so it stays usable after
        // the callback returns.
        found.emplace_back(game, Text(place));
    });
    // The sort has to be stable and compare names only: places of the same name keep the order the
    // index gave them, which the tests check.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> texts;
    for (const auto& [game, place] : found) {
        texts.push_back(game + ": " + place);
    }
    return texts;
}

// A loose place carries the marker kLoose where an archived one carries its archive's number.
TexturePlace Loose(uint32_t entry, uint32_t layer = 0) {
    return {TexturePlace::kLoose, entry, layer, true};
}

TexturePlace Archived(uint32_t archive, uint32_t entry, bool loaded = true) {
    return {archive, entry, 0, loaded};
}

struct Added {
    std::string name;
    TexturePlace place;
};

// The loose paths at the entries the loose places name, for an index that reads them there.
CPathList LooseList(const std::vector<Added>& added) {
    std::vector<std::string> names;
    for (const Added& one : added) {
        if (one.place.IsLoose()) {
            // Entries may come in any order and with gaps. Loose(5) followed by Loose(1) makes a
            // list of six names, with entries 0, 2, 3 and 4 left empty.
            names.resize(std::max<size_t>(names.size(), one.place.entry + 1));
            names[one.place.entry] = one.name;
        }
    }
    CPathList list;
    for (const std::string& name : names) {
        list.Append(name);
    }
    return list;
}

// Adds every name; with byEntry, the loose files' by their entries in the index's list.
void AddAll(CTextureIndex& index, const std::vector<Added>& added, bool byEntry) {
    // Archived places are always added by name. AddLoose passes no name, so the index has to take
    // it from the list it was constructed with, and the entry must be a valid position there.
    for (const Added& one : added) {
        if (byEntry && one.place.IsLoose()) {
            index.AddLoose(one.place.entry, one.place.layer);
        } else {
            index.Add(one.name, one.place);
        }
    }
}

TEST(TextureIndexTest, FindsEveryPlaceOfANameInTheGamesFormInOrder) {
    // More than 600 characters, to get past the fixed room for folding; both spellings must still
    // meet in one name.
    const std::string longName = "Textures/" + std::string(600, 'A') + "/X.dds";
    const std::string longGame = "textures\\" + std::string(600, 'a') + "\\x.dds";
    struct Case {
        const char* what;
        std::vector<Added> added;
        std::string lookup;
        std::vector<std::string> expected;
    };
    // Places added twice are merged by archive or by layer and entry. Archive 1 with files 7, 3
    // and 9 of one name keeps file 3, the lowest and not the first added. Loose entry 4 added in
    // layers 2, 0 and 2 gives two places, layer 0 first.
    const std::vector<Case> cases = {
        {"case and '/' fold as the game folds them",
         {{"Textures/Clutter/Bucket.DDS", Loose(0)}},
         "textures\\clutter\\bucket.dds",
         {"loose 0"}},
        {"a lookup takes the name in game form",
         {{"textures\\a.dds", Loose(0)}},
         "Textures\\A.dds",
         {}},
        {"a longer name does not match a shorter one",
         {{"textures\\ab.dds", Loose(0)}},
         "textures\\a",
         {}},
        {"one archive's file twice is held once, the first of them",
         {{"a\\x.dds", Archived(1, 7)}, {"A/X.DDS", Archived(1, 3)}, {"a\\x.dds", Archived(1, 9)}},
         "a\\x.dds",
         {"archive 1 file 3"}},
        {"loose files in the caller's order, then archives in theirs, however they came",
         {{"a\\x.dds", Archived(2, 0)},
          {"A\\x.dds", Archived(0, 4, false)},
          {"a/x.dds", Loose(5)},
          {"a/X.dds", Loose(1)},
          {"a\\x.dds", Archived(1, 2)}},
         "a\\x.dds",
         {"loose 1", "loose 5", "archive 0 file 4 unloaded", "archive 1 file 2",
          "archive 2 file 0"}},
        {"one loose file in two layers is two places, the same file twice one",
         {{"a.dds", Loose(4, 2)}, {"a.dds", Loose(4)}, {"a.dds", Loose(4, 2)}},
         "a.dds",
         {"loose 4", "loose 4 layer 2"}},
        {"a name longer than the room for folding on the stack",
         {{longName, Loose(0)}},
         longGame,
         {"loose 0"}},
        {"an empty name", {{"", Archived(0, 0)}}, "", {"archive 0 file 0"}},
    };
    for (const bool byEntry : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (byEntry ? ", loose files by entry" : ""));
            const CPathList loose = LooseList(c.added);
            // The index works from this list through a pointer, so the list is declared first and
            // outlives it.
            CTextureIndex index(&loose);
            AddAll(index, c.added, byEntry);
            EXPECT_EQ(Places(index, c.lookup), c.expected);
        }
    }
}

TEST(TextureIndexTest, FindsTheNamesOfAFileNameWhateverTheirFolders) {
    // A file name means the whole last part of a path. For x.dds, textures\ax.dds must stay out
    // though it ends the same way, and so must textures\x.dds\y.dds, where x.dds is a folder; a
    // bare x.dds with no folder counts.
    const std::vector<Added> added = {
        {"textures/armor/X.dds", Loose(0)},   {"Textures\\Other\\x.DDS", Archived(0, 1)},
        {"textures\\other\\x.dds", Loose(2)}, {"x.dds", Loose(1)},
        {"textures\\x.dds\\y.dds", Loose(3)}, {"textures\\ax.dds", Loose(4)},
        {"Textures/Sub\\Y.DDS", Loose(5)},
    };
    struct Case {
        std::string fileName;
        std::vector<std::string> expected;
    };
    // Lookups take the name as already folded, so "X.dds" finds nothing, and neither does a folder
    // or a bare extension.
    const std::vector<Case> cases = {
        {"x.dds",
         {"textures\\armor\\x.dds: loose 0", "textures\\other\\x.dds: loose 2",
          "textures\\other\\x.dds: archive 0 file 1", "x.dds: loose 1"}},
        {"y.dds", {"textures\\sub\\y.dds: loose 5", "textures\\x.dds\\y.dds: loose 3"}},
        {"X.dds", {}},
        {"armor", {}},
        {"dds", {}},
    };
    for (const bool byEntry : {false, true}) {
        const CPathList loose = LooseList(added);
        CTextureIndex index(&loose);
        AddAll(index, added, byEntry);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.fileName + (byEntry ? ", loose files by entry" : ""));
            EXPECT_EQ(WithFileName(index, c.fileName), c.expected);
        }
    }
}

// Eight threads add the loose files and two archives' files of 6,000 names, the four places
// of each name by four threads at about the same time; the index holds what one thread would
// have made.
TEST(TextureIndexTest, ThreadsThatAddSideBySideMakeTheSameIndex) {
    constexpr uint32_t kNames = 6000;
    constexpr uint32_t kFolders = 40; // each file name in as many folders
    constexpr uint32_t kThreads = 8;
    // 6,000 names over 40 folders make 150 file names, t0 to t149, each present in all 40. For
    // example, 287 gives textures\f7\t7.dds, as 287 % 40 and 287 / 40 are both 7.
    const auto name = [](uint32_t i) {
        return "textures\\f" + std::to_string(i % kFolders) + "\\t" + std::to_string(i / kFolders) +
               ".dds";
    };
    // The name's places, each spelled another way, the archive's file twice.
    const auto add = [&](CTextureIndex& index, uint32_t i, uint32_t which) {
        std::string spelled = name(i);
        // The low bit of which selects '/' as the separator and the high bit selects capitals, so
        // the four adds use four spellings of one name.
        if (which % 2 == 1) {
            std::replace(spelled.begin(), spelled.end(), '\\', '/');
        }
        if (which >= 2) {
            std::transform(spelled.begin(), spelled.end(), spelled.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
        }
        // Listed against the expected order: the later archive file first and the lower loose
        // entry last. Of the two files in the same archive only the lower, i, may remain.
        const TexturePlace places[] = {Archived(i % 2, i + kNames), Loose(kNames + i),
                                       Archived(i % 2, i), Loose(i)};
        index.Add(spelled, places[which]);
    };
    for (const bool reserve : {false, true}) {
        SCOPED_TRACE(reserve ? "reserved" : "grown");
        // No path list is passed, which is enough because this test adds its loose files by name.
        CTextureIndex index;
        if (reserve) {
            // Counts distinct names, not places: 6,000 names receive 24,000 adds. The second round
            // must give the same index after growing under load.
            index.Reserve(kNames);
        }
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (uint32_t i = 0; i < kNames; ++i) {
                    for (uint32_t which = 0; which < 4; ++which) {
                        // Each pair of name and place belongs to exactly one thread, and a name's
                        // four places to four different ones. For name 5 they are threads 5, 6, 7
                        // and 0.
                        if ((i + which) % kThreads == t) {
                            add(index, i, which);
                        }
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (uint32_t i = 0; i < kNames; ++i) {
            const std::vector<std::string> expected = {
                "loose " + std::to_string(i), "loose " + std::to_string(kNames + i),
                "archive " + std::to_string(i % 2) + " file " + std::to_string(i)};
            // ASSERT stops at the first wrong name, where EXPECT could print thousands of
            // failures.
            ASSERT_EQ(Places(index, name(i)), expected) << name(i);
        }
        // Number 6,000 would be textures\f0\t150.dds, the first name past those added.
        EXPECT_EQ(Places(index, name(kNames)), std::vector<std::string>{});
        // Threads that look up file names at once.
        std::vector<std::vector<std::string>> inFolders(4);
        threads.clear();
        for (size_t t = 0; t < inFolders.size(); ++t) {
            threads.emplace_back([&, t] {
                // Each thread writes to its own element, and the vector has its full size before
                // the threads start, so they share no written state.
                inFolders[t] = WithFileName(index, "t" + std::to_string(t + 7) + ".dds");
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (size_t t = 0; t < inFolders.size(); ++t) {
            // 40 folders with three places each make 120 lines. In byte order the first is folder
            // f0, whose number is the file number times 40: t7.dds gives loose 280.
            ASSERT_EQ(inFolders[t].size(), 3 * kFolders);
            EXPECT_EQ(inFolders[t].front(), "textures\\f0\\t" + std::to_string(t + 7) +
                                                ".dds: loose " +
                                                std::to_string((t + 7) * kFolders));
        }
    }
}

TEST(TextureIndexTest, TheViewSpellsEachPlaceAsStoredForFixProposals) {
    const std::vector<std::string> loose = {"Textures/Armor/Iron.dds", "textures/x/old.dds"};
    const std::vector<std::vector<std::string>> archives = {
        {"textures\\clutter\\Bucket.dds", "textures\\armor\\iron.dds"},
        {"textures\\only\\unloaded.dds"}};
    CTextureIndex index;
    for (uint32_t i = 0; i < loose.size(); ++i) {
        index.Add(loose[i], Loose(i));
    }
    for (uint32_t a = 0; a < archives.size(); ++a) {
        for (uint32_t i = 0; i < archives[a].size(); ++i) {
            // Only archive 0 counts as loaded.
            index.Add(archives[a][i], Archived(a, i, a == 0));
        }
    }
    // The return type has to be spelled out. Without it the lambda would return a copy of the
    // string, and a view of that copy would dangle; as written, the view points into the vectors
    // above, which outlive it.
    const CTextureIndexView view(index, [&](const TexturePlace& place) -> std::string_view {
        return place.IsLoose() ? loose[place.entry] : archives[place.archive][place.entry];
    });
    std::vector<std::string> seen;
    const auto record = [&](const IndexedTexture& texture) {
        seen.push_back(std::string(texture.name) + (texture.loaded ? "" : " (not loaded)"));
    };
    // Looked up in the game's form, but the view reports each place as it was stored, loose file
    // first.
    view.VisitName("textures\\armor\\iron.dds", record);
    view.VisitFileName("unloaded.dds", record);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Textures/Armor/Iron.dds", "textures\\armor\\iron.dds",
                                        "textures\\only\\unloaded.dds (not loaded)"}));

    struct Case {
        std::string path;
        std::string expected;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"armor\\iron.dds", "Textures\\Armor\\Iron.dds", kFixPrefix},
        {"textures\\old\\clutter\\bucket.dds", "textures\\clutter\\Bucket.dds", kFixMoved},
        {"textures\\unloaded.dds", "", kFixNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FixProposal proposal = ProposeFix(c.path, view);
        EXPECT_EQ(proposal.path, c.expected);
        EXPECT_EQ(std::string(proposal.why), c.why);
    }
}

} // namespace
