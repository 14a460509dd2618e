/*
 * Writes mod manager instances into temporary folders with mo2::WriteInstance, reads them back
 * with ReadMo2Instance and compares the folders, layers and failures that come out. A test shapes
 * its instance in two places: in the spec before writing, and in the files on disk afterwards.
 * Expected paths are plain strings built on the canonical root, so letter case and unresolved
 * parts such as ".." have to match too. The failure cases share one table, and the last test
 * covers IsMo2Instance, which needs no complete instance.
 */
#include "ModOrganizer.h"

#include "Mo2Instance.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds the parts of a DataLayer that the tests compare. The defaulted comparison lets EXPECT_EQ
// take whole vectors, so an extra, missing or misplaced layer fails without a check of its own.
struct Layer {
    std::string name;
    std::string folder;
    LayerKind kind;
    bool operator==(const Layer&) const = default;
};

std::vector<Layer> LayersOf(const Mo2Instance& instance) {
    std::vector<Layer> layers;
    for (const DataLayer& layer : instance.layers) {
        layers.push_back({layer.name, layer.folder, layer.kind});
    }
    return layers;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Layer;
// without it a mismatch would print the raw bytes of the struct.
void PrintTo(const Layer& layer, std::ostream* out) {
    *out << layer.name << " " << layer.folder << " " << static_cast<int>(layer.kind);
}

class Mo2InstanceTest : public testing::Test {
protected:
    // Resolving symbolic links keeps the expected strings comparable where the temporary folder is
    // itself reached through a link. fs::canonical throws when the folder does not exist.
    std::string Root() const { return fs::canonical(m_folder.Path()).string(); }

    CTempFolder m_folder;
};

TEST_F(Mo2InstanceTest, LayersGoFromTheGamesDataUpToOverwrite) {
    for (const std::string lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd.size() == 2 ? "CRLF" : "LF");
        // Each round gets its own folder, since m_folder would still hold the instance written
        // with the other line end.
        const CTempFolder folder;
        const std::string root = fs::canonical(folder.Path()).string();
        mo2::Spec spec;
        spec.lineEnd = lineEnd;
        // The list runs from the highest priority to the lowest and the layers the other way, so
        // High stands before Low here and after it below. The "-" entry, the separator and the "*"
        // entry give no layer; Low, which has no sign, does.
        spec.mods = {{"+High"}, {"-Off"}, {"+Armour_separator"}, {"*DLC: Knights"}, {"Low"}};
        spec.plugins = {"Oblivion.esm", "Knights.esp"};
        spec.localSettings = true;
        spec.profileFiles = {{"oblivion.ini", "[Archive]\r\n"}};
        const fs::path path = mo2::WriteInstance(root, spec);

        Mo2Instance instance;
        Failure failure;
        ASSERT_EQ(ReadMo2Instance(path.string(), {}, instance, failure), Mo2Read::Read)
            << failure.Text();
        EXPECT_EQ(instance.folder, root + "/instance");
        EXPECT_EQ(instance.gameName, "Oblivion");
        EXPECT_EQ(instance.gameFolder, root + "/game");
        EXPECT_EQ(instance.profile, "Default");
        EXPECT_EQ(instance.profileFolder, root + "/instance/profiles/Default");
        const std::string mods = root + "/instance/mods/";
        EXPECT_EQ(LayersOf(instance),
                  (std::vector<Layer>{
                      {"Data", root + "/game/Data", LayerKind::Data},
                      {"Low", mods + "Low", LayerKind::Mod},
                      {"High", mods + "High", LayerKind::Mod},
                      {"overwrite", root + "/instance/overwrite", LayerKind::Overwrite},
                  }));
        EXPECT_EQ(instance.plugins, instance.profileFolder + "/plugins.txt");
        EXPECT_EQ(instance.gameIni, instance.profileFolder + "/oblivion.ini");
    }
}

TEST_F(Mo2InstanceTest, AProfileNamedIsReadInsteadOfTheSelectedOne) {
    mo2::Spec spec;
    // These two mods would give four layers with Data and overwrite. The other profile lists one
    // mod, so the count of three below shows which list was read.
    spec.mods = {{"+Selected"}, {"+Other Mod"}};
    const fs::path path = mo2::WriteInstance(Root(), spec);
    WriteText(path / "profiles/Other/modlist.txt", "+Other Mod\r\n");
    Mo2Instance instance;
    Failure failure;
    Mo2Options options;
    options.profile = "other"; // found as Windows finds it
    ASSERT_EQ(ReadMo2Instance(path.string(), options, instance, failure), Mo2Read::Read)
        << failure.Text();
    // The folder keeps its name from the disk, "Other", although the option says "other".
    EXPECT_EQ(instance.profileFolder, Root() + "/instance/profiles/Other");
    ASSERT_EQ(instance.layers.size(), 3u);
    EXPECT_EQ(instance.layers[1].name, "Other Mod");
    // Without plugins.txt and local settings the game's own files count.
    EXPECT_EQ(instance.plugins, "");
    EXPECT_EQ(instance.gameIni, "");
}

TEST_F(Mo2InstanceTest, FoldersComeFromTheSettingsThroughTheBaseAndTheDriveLinks) {
    // The instance keeps its mods and profiles elsewhere, on a drive of the prefix it lies in.
    const std::string root = Root();
    mo2::Spec spec;
    spec.mods = {{"+Moved"}};
    // With the ini escapes undone this is D:\GAME. It has to lead to drive_d/game: the link d:
    // gives the drive, and the folder is matched without regard to case.
    spec.general = "gamePath=@ByteArray(D:\\\\GAME)\r\n";
    // %BASE_DIR% stands for D:/Store, so the mods are expected in drive_d/store/My Mods. The
    // relative overwrite path starts from the instance folder, not from the base, and keeps its
    // ".." in the result.
    spec.settings = "base_directory=D:/Store\r\n"
                    "mod_directory=%BASE_DIR%/My Mods\r\n"
                    "profiles_directory=%BASE_DIR%\\\\profiles\r\n"
                    "overwrite_directory=..\\\\overwrite\r\n";
    const fs::path path = mo2::WriteInstance(root, spec);
    fs::create_directories(root + "/drive_d/store");
    // Moving the folders leaves nothing at the default places, so a reader that ignored the
    // settings could not pass.
    fs::rename(path / "mods", root + "/drive_d/store/My Mods");
    fs::rename(path / "profiles", root + "/drive_d/store/profiles");
    fs::rename(root + "/game", root + "/drive_d/game");
    // The instance lies in root, so a dosdevices folder here makes root the prefix around it. The
    // link's target is relative to dosdevices and leads to root/drive_d.
    fs::create_directories(root + "/dosdevices");
    fs::create_symlink("../drive_d", root + "/dosdevices/d:");
    fs::create_directories(root + "/overwrite");

    Mo2Instance instance;
    Failure failure;
    ASSERT_EQ(ReadMo2Instance(path.string(), {}, instance, failure), Mo2Read::Read)
        << failure.Text();
    EXPECT_EQ(instance.gameFolder, root + "/drive_d/game");
    EXPECT_EQ(instance.profileFolder, root + "/drive_d/store/profiles/Default");
    EXPECT_EQ(LayersOf(instance),
              (std::vector<Layer>{
                  {"Data", root + "/drive_d/game/Data", LayerKind::Data},
                  {"Moved", root + "/drive_d/store/My Mods/Moved", LayerKind::Mod},
                  {"overwrite", root + "/instance/../overwrite", LayerKind::Overwrite},
              }));

    // The prefix given wins over the one the instance lies in.
    fs::rename(root + "/drive_d", root + "/other_d");
    fs::create_directories(root + "/given/dosdevices");
    // After the rename the d: link of the surrounding prefix leads nowhere, so the read can
    // succeed only through the prefix in the options.
    fs::create_symlink(root + "/other_d", root + "/given/dosdevices/d:");
    Mo2Options options;
    options.prefix = root + "/given";
    ASSERT_EQ(ReadMo2Instance(path.string(), options, instance, failure), Mo2Read::Read)
        << failure.Text();
    EXPECT_EQ(instance.gameFolder, root + "/other_d/game");
}

TEST_F(Mo2InstanceTest, WhatCannotBeReadIsAFailureThatSaysWhereAndWhy) {
    struct Case {
        const char* what;
        std::function<void(mo2::Spec&)> spec;
        std::function<void(const fs::path& instance, Mo2Options& options)> change;
        // UsageError answers for what the caller passed in, a wrong folder or profile name;
        // Unreadable answers for what the instance holds.
        Mo2Read result;
        std::string path; // relative to the test's folder
        // Compared as the start of the message, because some messages go on with a path in the
        // temporary folder.
        std::string reason;
    };
    const auto none = [](mo2::Spec&) {};
    const auto unchanged = [](const fs::path&, Mo2Options&) {};
    // The two drive rows differ in what they need: C: cannot be placed without a prefix, while Z:
    // stands for the root of the file system, so Z:\nowhere\Oblivion becomes /nowhere/Oblivion and
    // fails later, for not existing.
    const std::vector<Case> cases = {
        {"a folder that is no instance", none,
         [](const fs::path& instance, Mo2Options&) { fs::remove(instance / "ModOrganizer.ini"); },
         Mo2Read::UsageError, "instance",
         "holds no ModOrganizer.ini: it is no instance of the mod manager"},
        {"a profile that does not exist", none,
         [](const fs::path&, Mo2Options& options) { options.profile = "Nobody"; },
         Mo2Read::UsageError, "instance/profiles", "has no profile named \"Nobody\""},
        {"a profile name that leads elsewhere", none,
         [](const fs::path&, Mo2Options& options) { options.profile = "../profiles/Default"; },
         Mo2Read::UsageError, "instance/profiles", "\"../profiles/Default\" is no profile name"},
        {"a selected profile that does not exist", none,
         [](const fs::path& instance, Mo2Options&) {
             fs::rename(instance / "profiles/Default", instance / "profiles/Renamed");
         },
         Mo2Read::Unreadable, "instance/ModOrganizer.ini",
         "line 3: selected_profile \"Default\" is no profile in "},
        {"an enabled mod without its folder",
         [](mo2::Spec& spec) {
             spec.mods = {{"+Here"}, {"-Gone Too", {}, false}, {"+Gone", {}, false}};
         },
         unchanged, Mo2Read::Unreadable, "instance/profiles/Default/modlist.txt",
         "line 4: the enabled mod \"Gone\" has no folder in "},
        {"a mod name that leads out of the mods folder",
         [](mo2::Spec& spec) {
             // From the mods folder this path leads to the game folder, which exists, so the
             // refusal has to come from the name and not from a missing folder.
             spec.mods = {{"+../../game", {}, false}};
         },
         unchanged, Mo2Read::Unreadable, "instance/profiles/Default/modlist.txt",
         "line 2: \"../../game\" is no folder name of the mods folder"},
        {"a mod list that is a pipe", none,
         [](const fs::path& instance, Mo2Options&) {
             fs::remove(instance / "profiles/Default/modlist.txt");
             // Opening a pipe for reading waits for a writer, so a reader that did not look at the
             // file type first would hang here. A failing ASSERT leaves just this lambda, not the
             // test.
             ASSERT_EQ(::mkfifo((instance / "profiles/Default/modlist.txt").c_str(), 0600), 0);
         },
         Mo2Read::Unreadable, "instance/profiles/Default/modlist.txt", "not a regular file"},
        {"a profile without a mod list", none,
         [](const fs::path& instance, Mo2Options&) {
             fs::remove(instance / "profiles/Default/modlist.txt");
         },
         Mo2Read::Unreadable, "instance/profiles/Default", "has no modlist.txt"},
        {"a ModOrganizer.ini that cannot be read", none,
         [](const fs::path& instance, Mo2Options&) {
             fs::remove(instance / "ModOrganizer.ini");
             // The name is present, so this is not the usage error of a folder without the file.
             fs::create_directory(instance / "ModOrganizer.ini");
         },
         Mo2Read::Unreadable, "instance/ModOrganizer.ini", "not a regular file"},
        {"a game folder on a drive no prefix maps",
         [](mo2::Spec& spec) { spec.general = "gamePath=@ByteArray(C:\\\\Games\\\\Oblivion)\r\n"; },
         unchanged, Mo2Read::Unreadable, "instance/ModOrganizer.ini",
         "line 4: gamePath \"C:\\Games\\Oblivion\" names drive C:, and no Wine prefix is known "
         "to find its folder"},
        {"no game folder", [](mo2::Spec& spec) { spec.general = "gamePath=\r\n"; }, unchanged,
         Mo2Read::Unreadable, "instance/ModOrganizer.ini",
         "names no game folder ([General] gamePath)"},
        {"a game folder without Data", none,
         [](const fs::path& instance, Mo2Options&) {
             fs::remove_all(instance.parent_path() / "game/Data");
         },
         Mo2Read::Unreadable, "instance/ModOrganizer.ini", "line 4: the game folder "},
        {"a game folder that does not exist",
         [](mo2::Spec& spec) { spec.general = "gamePath=Z:\\\\nowhere\\\\Oblivion\r\n"; },
         unchanged, Mo2Read::Unreadable, "instance/ModOrganizer.ini",
         "line 4: the game folder /nowhere/Oblivion does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CTempFolder folder;
        const std::string root = fs::canonical(folder.Path()).string();
        mo2::Spec spec;
        // Set before the row's own change, so a row replaces the mods only when it needs others.
        spec.mods = {{"+Here"}};
        c.spec(spec);
        const fs::path path = mo2::WriteInstance(root, spec);
        Mo2Options options;
        c.change(path, options);
        Mo2Instance instance;
        // A marker to show that a failed read leaves the caller's instance alone.
        instance.profile = "untouched";
        Failure failure;
        EXPECT_EQ(ReadMo2Instance(path.string(), options, instance, failure), c.result);
        EXPECT_EQ(failure.path, root + "/" + c.path);
        EXPECT_TRUE(failure.reason.starts_with(c.reason)) << failure.reason;
        EXPECT_EQ(instance.profile, "untouched");
    }
}

TEST_F(Mo2InstanceTest, AnInstanceIsAFolderWithModOrganizerIni) {
    EXPECT_FALSE(IsMo2Instance(Root()));
    WriteText(m_folder.Path() / "modorganizer.INI", "[General]\n");
    // The name matches in any letter case, and a file without a game path is enough.
    EXPECT_TRUE(IsMo2Instance(Root()));
    EXPECT_FALSE(IsMo2Instance(Root() + "/missing"));
}

} // namespace
