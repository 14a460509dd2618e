/*
 * Runs the check command on a Mod Organizer 2 instance built from m_spec, and once on a plain Data
 * folder inside a Wine prefix. Each texture path in a model is looked up in the layers the game
 * would see: overwrite, the enabled mods, Data, and the archives that the INI or an active plugin
 * loads. The tests compare the listed problems, the summary and the JSON with what the
 * specification implies. Instance writes the specification to disk when it is called, so changes
 * to m_spec have to be made before.
 */
#include "Ba2Writer.h"
#include "CliFixture.h"
#include "DataTree.h"
#include "Mo2Instance.h"
#include "Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using datatree::Gap;
using datatree::Ref;

// A model whose references are the paths given, in order.
std::string Model(const std::vector<std::string>& paths) {
    // A gap stands before the first reference and after each one, so two references never touch. A
    // path's position in the list is the index that check prints for it.
    std::string bytes = Gap();
    for (const std::string& path : paths) {
        bytes += Ref(path) + Gap();
    }
    return bytes;
}

std::string Bsa(const std::vector<bsa::File>& files) {
    return bsa::Write(files).Text();
}

// The paths of Better Chairs's chair, index by index: in the mod itself, in a lower mod, in
// overwrite, in a disabled mod only, in Data (an unmanaged DLC's), in a lower mod's BA2 named
// after its active plugin, only in an archive the INI does not list, in the INI's archive.
const std::vector<std::string> kChairPaths = {
    "textures\\oak.dds", "textures\\low.dds", "textures\\over.dds", "textures\\gone.dds",
    "textures\\dlc.dds", "textures\\ba2.dds", "textures\\unl.dds",  "textures\\vanilla.dds",
};

class Mo2CheckTest : public clifixture::CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        ba2::File ba2Texture("textures\\ba2.dds", "DDS ba2");
        // Mods listed earlier win over later ones. Lower has a chair at the same path as Better
        // Chairs, and its "hidden.dds" exists nowhere, so reading the wrong chair would show up as
        // another missing texture. The model in the disabled mod does the same with "x.dds".
        m_spec.mods = {
            {"+Better Chairs",
             {{"meshes/furniture/chair.nif", Model(kChairPaths)},
              {"textures/oak.dds", "DDS"},
              {"meta.ini", "[General]"}}},
            {"Pack_separator"},
            {"-Disabled", {{"textures/gone.dds", "DDS"}, {"meshes/off.nif", Model({"x.dds"})}}},
            {"+Lower",
             {{"meshes/furniture/chair.nif", Model({"textures\\hidden.dds"})},
              {"meshes/lamp.nif", Model({"textures\\low.dds", "textures\\nolamp.dds"})},
              {"textures/low.dds", "DDS"},
              {"Lower - Textures.ba2", ba2::Write({ba2Texture}).Text()}}},
            {"*DLC: Knights"},
        };
        m_spec.data = {
            {"textures/dlc.dds", "DDS"},
            {"Extra.bsa", Bsa({{"textures\\unl.dds", "DDS"}})},
            {"Oblivion - Textures - Compressed.bsa", Bsa({{"textures\\vanilla.dds", "DDS"}})},
        };
        m_spec.overwrite = {{"textures/over.dds", "DDS"}};
        // Lower.esp is what makes "Lower - Textures.ba2" count as loaded, since the INI below does
        // not list that archive.
        m_spec.plugins = {"Oblivion.esm", "Lower.esp"};
        m_spec.localSettings = true;
        // With localSettings on, this INI in the profile decides which archives load. Extra.bsa is
        // not in its list, so "unl.dds" counts as present but not loaded.
        m_spec.profileFiles = {
            {"Oblivion.ini", "[Archive]\r\nSArchiveList=Oblivion - Textures - Compressed.bsa\r\n"}};
    }
    void TearDown() override {
        // The registry files stay set beyond a single test. Resetting them here works even when a
        // test stops at a failed assertion, and keeps the next test from using paths in a deleted
        // folder.
        reg::SetRegistryFiles({});
        CliTest::TearDown();
    }
    std::string Instance() { return mo2::WriteInstance(m_dir.Path(), m_spec).string(); }

    mo2::Spec m_spec;
};

TEST_F(Mo2CheckTest, ChecksTheModelsTheGameSeesAgainstTheProfilesFiles) {
    const std::string instance = Instance();
    EXPECT_EQ(Run({"check", instance}), kExitFailed);
    const std::string out = Out();
    // Lower's chair is hidden by Better Chairs's, the disabled mod's model is not seen, and the
    // texture only in an archive the game does not load is listed with the missing.
    EXPECT_EQ(Out(), "Better Chairs:meshes/furniture/chair.nif\t3\ttextures\\gone.dds\t\n"
                     "Better Chairs:meshes/furniture/chair.nif\t6\ttextures\\unl.dds\t\n"
                     "Lower:meshes/lamp.nif\t1\ttextures\\nolamp.dds\t\n");
    // The ten paths are eight from the chair and two from the lamp. Five are loose (oak, low,
    // over, dlc, and low again for the lamp), two are in loaded archives (ba2 and vanilla), two
    // are missing (gone and nolamp), and one is in an archive that is not loaded (unl).
    EXPECT_EQ(Err(), "Models: 2; texture paths: 10.\n"
                     "Missing: 2; found loose: 5; found in archives: 2; found with \"textures\\\" "
                     "in front: 0.\n"
                     "Scans that ended early at a length field that was not valid: 0; models and "
                     "archives that could not be read: 0.\n"
                     "Found only in archives the game does not load: 1.\n");
    // --mo2 names the same instance, and the selected profile is the default.
    EXPECT_EQ(Run({"check", "--mo2", instance, "--profile", "Default"}), kExitFailed);
    EXPECT_EQ(Out(), out);
}

TEST_F(Mo2CheckTest, JsonNamesTheLayerOfTheModelAndOfEachPlace) {
    // --mod limits which models are checked, not where their textures are looked for: "low.dds" is
    // still found in the mod Lower.
    EXPECT_EQ(Run({"check", "--json", Instance(), "--mod", "Better Chairs"}), kExitFailed);
    const std::string model =
        "{\"model\":\"meshes/furniture/chair.nif\",\"mod\":\"Better Chairs\",";
    // One entry for each of the chair's paths, in the order of kChairPaths. Unlike the plain
    // listing, JSON also has a line for paths that were found.
    const std::vector<std::string> expected = {
        "\"status\":\"loose\",\"found\":[\"Better "
        "Chairs:textures/oak.dds\"],\"fix\":null,\"candidates\":[]}",
        "\"status\":\"loose\",\"found\":[\"Lower:textures/"
        "low.dds\"],\"fix\":null,\"candidates\":[]}",
        "\"status\":\"loose\",\"found\":[\"overwrite:textures/"
        "over.dds\"],\"fix\":null,\"candidates\":[]}",
        "\"status\":\"missing\",\"found\":[],\"fix\":null,\"candidates\":[]}",
        "\"status\":\"loose\",\"found\":[\"Data:textures/"
        "dlc.dds\"],\"fix\":null,\"candidates\":[]}",
        "\"status\":\"archive\",\"found\":[\"Lower:Lower - "
        "Textures.ba2\"],\"fix\":null,\"candidates\":[]}",
        "\"status\":\"unloaded\",\"found\":[\"Data:Extra.bsa\"],\"fix\":null,\"candidates\":[]}",
        "\"status\":\"archive\",\"found\":[\"Data:Oblivion - Textures - "
        "Compressed.bsa\"],\"fix\":null,\"candidates\":[]}",
    };
    const std::string out = Out();
    size_t lines = 0;
    // The step at the end of the loop moves past the newline just found. Without it the search
    // would find the same one again.
    for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at) {
        ++lines;
    }
    // --mod leaves out Lower's lamp.
    EXPECT_EQ(lines, expected.size()) << out;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NE(out.find(model), std::string::npos) << out;
        EXPECT_NE(out.find(expected[i]), std::string::npos) << i << "\n" << out;
    }
}

TEST_F(Mo2CheckTest, WithoutAnIniEveryArchiveCountsAsLoadedAndTheSummarySaysSo) {
    // Has to be set before Instance writes the files. The status is still a failure, because
    // "gone.dds" and "nolamp.dds" are missing whatever archives are loaded.
    m_spec.localSettings = false;
    EXPECT_EQ(Run({"check", Instance()}), kExitFailed);
    EXPECT_EQ(Out().find("unl.dds"), std::string::npos) << Out();
    EXPECT_TRUE(Err().ends_with("No game INI was found: every archive counts as loaded.\n"))
        << Err();
}

TEST_F(Mo2CheckTest, ThePrefixsIniDecidesForAPlainDataFolder) {
    // The prefix of the test's own registry, with Proton's user.
    WriteFile("system.reg", "WINE REGISTRY Version 2\n\n");
    // A Wine prefix keeps its registry files next to drive_c, so these paths also lead to the INI
    // written below. user.reg is named but not created.
    reg::SetRegistryFiles({P("user.reg"), P("system.reg")});
    WriteFile("drive_c/users/steamuser/Documents/My Games/Oblivion/Oblivion.ini",
              "[Archive]\nSArchiveList=Listed.bsa\n");
    WriteFile("Data/meshes/a.nif", Model({"textures\\listed.dds", "textures\\unlisted.dds"}));
    WriteFile("Data/Listed.bsa", Bsa({{"textures\\listed.dds", "DDS"}}));
    WriteFile("Data/Other.bsa", Bsa({{"textures\\unlisted.dds", "DDS"},
                                     {"meshes\\never.nif", Model({"textures\\none.dds"})}}));
    // Neither path is missing altogether here. One that is found only in an archive that is not
    // loaded is enough for the failing status.
    EXPECT_EQ(Run({"check", P("Data")}), kExitFailed);
    // Other.bsa is not loaded: its texture is no place, its model is not checked.
    EXPECT_EQ(Out(), "meshes/a.nif\t1\ttextures\\unlisted.dds\t\n");
    EXPECT_NE(Err().find("Models: 1; texture paths: 2."), std::string::npos) << Err();
    EXPECT_NE(Err().find("Found only in archives the game does not load: 1.\n"), std::string::npos)
        << Err();
}

// One way to spoil a good instance. Either function may be null, and a case that has neither goes
// wrong through its options. Both are plain function pointers, so the lambdas given for them
// cannot capture anything.
struct BadInput {
    const char* name;
    void (*edit)(mo2::Spec& spec);                   // before the instance is written
    void (*harm)(const std::filesystem::path& root); // after
    std::vector<std::string> options;
    int status;
    const char* message; // a part of the error
};

TEST_F(Mo2CheckTest, BadInstancesAreClearErrorsThatNameTheFile) {
    const BadInput cases[] = {
        {"no such profile", nullptr, nullptr, {"--profile", "Nope"}, kExitUsage, "Nope"},
        {"no such mod",
         nullptr,
         nullptr,
         {"--mod", "Nope"},
         kExitUsage,
         "has no enabled mod \"Nope\""},
        {"a mod folder that is not there",
         [](mo2::Spec& spec) {
             // The last value, false, leaves the mod's folder out, so modlist.txt names a mod that
             // is not on disk. The error has to point to that list.
             spec.mods.push_back({"+Ghost", {}, false});
         },
         nullptr,
         {},
         kExitFailed,
         "modlist.txt"},
        {"an unreadable modlist.txt",
         nullptr,
         [](const std::filesystem::path& root) {
             std::filesystem::remove(root / "instance/profiles/Default/modlist.txt");
             // A folder in the file's place cannot be read as a file by any user. Taking away the
             // read permission would not stop root.
             std::filesystem::create_directory(root / "instance/profiles/Default/modlist.txt");
         },
         {},
         kExitFailed,
         "modlist.txt"},
    };
    for (const BadInput& bad : cases) {
        SCOPED_TRACE(bad.name);
        // A folder and a copy of the specification for each case keep the damage done in one from
        // reaching the next.
        fixture::CTempFolder root;
        mo2::Spec spec = m_spec;
        if (bad.edit != nullptr) {
            bad.edit(spec);
        }
        const std::string instance = mo2::WriteInstance(root.Path(), spec).string();
        if (bad.harm != nullptr) {
            bad.harm(root.Path());
        }
        std::vector<std::string> args = {"check", "--mo2", instance};
        args.insert(args.end(), bad.options.begin(), bad.options.end());
        EXPECT_EQ(Run(args), bad.status) << Err();
        EXPECT_NE(Err().find(bad.message), std::string::npos) << Err();
        // An error in the instance must not leave a partial listing on standard output, which a
        // script could take for a result.
        EXPECT_EQ(Out(), "");
    }
}

TEST_F(Mo2CheckTest, InstanceOptionsNeedAnInstance) {
    WriteFile("plain/x.txt", "");
    EXPECT_EQ(Run({"check", "--mo2", P("plain")}), kExitUsage);
    EXPECT_NE(Err().find("ModOrganizer.ini"), std::string::npos) << Err();
    // A plain folder has no profiles, so --profile is a usage error there.
    EXPECT_EQ(Run({"check", P("."), "--profile", "Default"}), kExitUsage);
    // The instance itself is good. The error is that the command names two things to check, a
    // folder and an instance.
    EXPECT_EQ(Run({"check", P("."), "--mo2", Instance()}), kExitUsage);
}

} // namespace
