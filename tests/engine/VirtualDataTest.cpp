/*
 * Builds a single view of a game's data folder out of stacked layers and checks which layer's file
 * wins for each path. A test describes an instance as a mo2::Spec, the fixture writes it to disk
 * and reads it back as layers, and Build turns those into lists of files, models and archives.
 * Other tests disturb the folders between the reading and the building, to show that one folder
 * that cannot be listed leaves the view empty.
 */
#include "VirtualData.h"

#include "ModOrganizer.h"

#include "Mo2Instance.h"
#include "TempFolder.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Seen = std::vector<std::pair<std::string, std::string>>; // path, layer

// Pairs each path with the name of the layer it came from, so that one comparison checks the
// order, the spelling and the winner together.
Seen SeenIn(const CVirtualDataFolder& view, const std::vector<CVirtualDataFolder::File>& files) {
    Seen seen;
    for (const CVirtualDataFolder::File file : files) {
        seen.emplace_back(view.Path(file), view.LayerOf(file).name);
    }
    return seen;
}

// Layers leaves the instance on disk under m_folder, so a test can still change the folders before
// it calls Build.
class VirtualDataTest : public testing::Test {
protected:
    // The layers of the instance spec describes, read as the check reads them.
    std::vector<DataLayer> Layers(const mo2::Spec& spec) {
        const fs::path path = mo2::WriteInstance(m_folder.Path(), spec);
        Mo2Instance instance;
        Failure failure;
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void;
        // after a failed read the test goes on with whatever layers there are.
        EXPECT_EQ(ReadMo2Instance(path.string(), {}, instance, failure), Mo2Read::Read)
            << failure.Text();
        return instance.layers;
    }

    CTempFolder m_folder;
};

// Mods listed earlier win over later ones, and mods win over the data folder: of the four copies
// of meshes/rock.nif, High's is the one seen. Paths match without regard to case or the kind of
// slash, so "textures\Back.dds" hides "textures/back.dds".
TEST_F(VirtualDataTest, AHigherLayersFileHidesALowerOnesOfTheSamePath) {
    mo2::Spec spec;
    spec.data = {{"meshes/rock.nif", "data"},
                 {"textures/rock.dds", "data"},
                 {"textures/back.dds", "data"},
                 {"Oblivion - Meshes.bsa", "data"}};
    spec.mods = {
        {"+High",
         {{"Meshes/Rock.NIF", "high"},
          {"meta.ini", "[General]"},
          {"High.bsa", "high"},
          {"textures\\Back.dds", "high"}}},
        {"-Off", {{"textures/off.dds", "off"}, {"meshes/rock.nif", "off"}}},
        {"+Trees_separator"},
        {"*DLC: Knights"},
        {"+Low",
         {{"meshes/rock.nif", "low"}, {"textures/low_only.dds", "low"}, {"sub/Deep.bsa", "low"}}},
    };
    spec.overwrite = {{"textures/overwrite_only.dds", "overwrite"}};
    const std::vector<DataLayer> layers = Layers(spec);
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        CVirtualDataFolder view;
        Failure failure;
        ASSERT_TRUE(view.Build(layers, jobs, failure)) << failure.Text();
        // Byte order of the paths as the winning layer spells them; the disabled mod and the
        // manager's meta.ini take no part.
        EXPECT_EQ(SeenIn(view, view.Files()), (Seen{
                                                  {"High.bsa", "High"},
                                                  {"Meshes/Rock.NIF", "High"},
                                                  {"Oblivion - Meshes.bsa", "Data"},
                                                  {"sub/Deep.bsa", "Low"},
                                                  {"textures/low_only.dds", "Low"},
                                                  {"textures/overwrite_only.dds", "overwrite"},
                                                  {"textures/rock.dds", "Data"},
                                                  {"textures\\Back.dds", "High"},
                                              }));
        EXPECT_EQ(SeenIn(view, view.Models()), (Seen{{"Meshes/Rock.NIF", "High"}}));
        // Only the archives in a layer's root are the game's.
        EXPECT_EQ(SeenIn(view, view.Archives()),
                  (Seen{{"High.bsa", "High"}, {"Oblivion - Meshes.bsa", "Data"}}));
        // The content proves that FullPath leads into the winning layer and not just to a path of
        // the same spelling.
        EXPECT_EQ(ReadText(view.FullPath(view.Models()[0])), "high");
    }
}

TEST_F(VirtualDataTest, AModThatIsALinkIsEnteredAndLinksWithinItAreNot) {
    const fs::path kept = m_folder.Path() / "kept/Linked Mod";
    WriteText(kept / "textures/linked.dds", "linked");
    WriteText(m_folder.Path() / "outside/textures/outside.dds", "outside");
    // A link to a folder inside the mod: outside.dds would show up as textures/more/outside.dds if
    // it were followed.
    fs::create_directory_symlink(m_folder.Path() / "outside/textures", kept / "textures/more");
    mo2::Spec spec;
    spec.mods = {{"+Linked Mod", {}, false}};
    // The parent folder must exist before the link can be made in it, and the link must be there
    // before Layers reads the instance.
    fs::create_directories(m_folder.Path() / "instance/mods");
    fs::create_directory_symlink(kept, m_folder.Path() / "instance/mods/Linked Mod");
    const std::vector<DataLayer> layers = Layers(spec);
    CVirtualDataFolder view;
    Failure failure;
    ASSERT_TRUE(view.Build(layers, 1, failure)) << failure.Text();
    EXPECT_EQ(SeenIn(view, view.Files()), (Seen{{"textures/linked.dds", "Linked Mod"}}));
}

TEST_F(VirtualDataTest, AFolderThatCannotBeListedLeavesNoView) {
    mo2::Spec spec;
    spec.data = {{"textures/rock.dds", "data"}};
    spec.mods = {{"+Gone", {{"textures/gone.dds", "gone"}}}};
    const std::vector<DataLayer> layers = Layers(spec);
    // Removed only after the instance was read, so that Build and not the reading meets the
    // missing folder. Index 1 is the mod's layer.
    fs::remove_all(layers[1].folder);
    CVirtualDataFolder view;
    Failure failure;
    EXPECT_FALSE(view.Build(layers, 2, failure));
    EXPECT_EQ(failure.path, layers[1].folder);
    EXPECT_EQ(failure.reason, "No such file or directory");
    EXPECT_TRUE(view.Files().empty());
    // The layers are gone too, not only the files: a failed Build keeps nothing of the layers that
    // could be listed.
    EXPECT_TRUE(view.Layers().empty());
}

TEST_F(VirtualDataTest, AFolderDeepInALayerThatCannotBeListedLeavesNoView) {
    mo2::Spec spec;
    spec.mods = {{"+Locked", {{"textures/locked/a.dds", "a"}, {"textures/open.dds", "b"}}}};
    const std::vector<DataLayer> layers = Layers(spec);
    const fs::path locked = fs::path(layers[1].folder) / "textures/locked";
    // Lets other users pass through the temporary folder; otherwise the walk could fail there, and
    // the failure would name the wrong path.
    fs::permissions(m_folder.Path(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(locked, fs::perms::none);
    // Root ignores permission bits, so the locked folder only refuses a process without
    // privileges.
    ExpectAsUnprivileged([&] {
        CVirtualDataFolder view;
        Failure failure;
        EXPECT_FALSE(view.Build(layers, 1, failure));
        EXPECT_EQ(failure.path, locked.string());
        EXPECT_EQ(failure.reason, "Permission denied");
        EXPECT_TRUE(view.Files().empty());
    });
    // Gives the owner access again, without which the tree could not be listed and removed.
    fs::permissions(locked, fs::perms::owner_all);
}

} // namespace
