/*
 * Runs check, extract and list in-process over small trees of models, textures and archives, and
 * compares exit codes, rows on standard output and messages on standard error. The fixture builds
 * a tree under Data before each test, and tests that need other contents add to it or build one
 * beside it. Run empties both captures first, so Out and Err describe the latest run and have to
 * be read before the next. The later tests follow a path from its lookup to a proposed fix, to a
 * fixed copy in another folder, and to a check with that folder laid over the first.
 */
#include "CliFixture.h"
#include "DataTree.h"
#include "Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Gives a test a filled Data folder and registry files under its control. A test that runs check
// without a DATA_DIR calls UseGame first, since the game's folder is then looked up in those
// files.
class CheckCommandTest : public clifixture::CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        datatree::Build(P("Data"));
    }
    void TearDown() override {
        // The list of registry files is held outside the fixture, so without this reset a later
        // test in the same process would still look in this test's folder.
        reg::SetRegistryFiles({});
        CliTest::TearDown();
    }
    // The game's registry entry in a prefix of the test's own, with installed as its folder
    // (nothing when empty), so that no test reads the user's.
    void UseGame(const std::string& installed) {
        std::string entry;
        if (!installed.empty()) {
            // The key's backslashes are doubled in the file, as Wine writes them, and once more
            // for the C++ literal. installed goes in as it is, so a caller would have to double
            // any backslashes in it.
            entry = "[Software\\\\Bethesda Softworks\\\\Oblivion] 1700000000\n"
                    "\"Installed Path\"=\"" +
                    installed + "\"\n";
        }
        WriteFile("system.reg", "WINE REGISTRY Version 2\n\n" + entry);
        reg::SetRegistryFiles({P("user.reg"), P("system.reg")});
    }

    // The four results add up to the ten paths: 4 + 3 + 2 + 1. A path that is both loose and
    // archived, such as textures\both.dds, counts once, as loose. The two that could not be read
    // are Broken.bsa and x.nif.
    const std::string kSummary =
        "Models: 5; texture paths: 10.\n"
        "Missing: 4; found loose: 3; found in archives: 2; found with \"textures\\\" in front: "
        "1.\n"
        "Scans that ended early at a length field that was not valid: 1; models and archives "
        "that could not be read: 2.\n";
};

TEST_F(CheckCommandTest, PrintsTheMissingPathsThenTheSummary) {
    EXPECT_EQ(Run({"check", P("Data")}), kExitFailed);
    // Rows appear for missing paths alone: clutter\rake.dds, index 2 in Bucket.NIF, is found with
    // the prefix and gets none. Loose models come before archived ones, and the last tab is
    // followed by an empty fix column.
    EXPECT_EQ(Out(), "Meshes/Clutter/Farm/Bucket.NIF\t1\ttextures\\clutter\\missing.dds\t\n"
                     "meshes/b.nif\t1\tTEXTURES\\NOWHERE.tga\t\n"
                     "meshes/early.nif\t1\ttextures\\after.dds\t\n"
                     "Meshes.bsa:meshes\\inside.nif\t1\ttextures\\inside_missing.dds\t\n");
    EXPECT_EQ(Err(), "Archive could not be read: " + P("Data/Broken.bsa") +
                         ": archive version 2139062143 is not read (103, 104 and 105 are)\n"
                         "Model could not be read: " +
                         P("Data/meshes/x.nif") + ": the file is empty\n" + kSummary);
}

TEST_F(CheckCommandTest, JsonGivesEveryPathWithItsStatusAndPlaces) {
    EXPECT_EQ(Run({"check", "--json", P("Data")}), kExitFailed);
    const std::string bucket = "{\"model\":\"Meshes/Clutter/Farm/Bucket.NIF\",";
    const std::string inside = "{\"model\":\"Meshes.bsa:meshes\\\\inside.nif\",";
    // Within Bucket.NIF the next offset is the last one plus the path's length plus 10 bytes, so
    // the 27 characters of Textures\Clutter\Bucket.dds lead from 6 to 43. The found places keep
    // the spelling on disk, with a loose file before an archive. The second path of early.nif
    // comes from the wide scan, and its row says so.
    EXPECT_EQ(
        Out(),
        bucket +
            "\"index\":0,\"offset\":6,\"path\":\"Textures\\\\Clutter\\\\Bucket.dds\","
            "\"status\":\"loose\",\"found\":[\"TEXTURES/Clutter/"
            "bucket.DDS\"],\"fix\":null,\"candidates\":[]}\n" +
            bucket +
            "\"index\":1,\"offset\":43,\"path\":\"textures\\\\clutter\\\\missing.dds\","
            "\"status\":\"missing\",\"found\":[],\"fix\":null,\"candidates\":[]}\n" +
            bucket +
            "\"index\":2,\"offset\":81,\"path\":\"clutter\\\\rake.dds\","
            "\"status\":\"prefixed\",\"found\":[\"Textures.bsa\"],"
            "\"fix\":{\"path\":\"textures\\\\clutter\\\\rake.dds\",\"why\":\"prefix\"},"
            "\"candidates\":[]}\n" +
            bucket +
            "\"index\":3,\"offset\":107,\"path\":\"Textures\\\\Archived\\\\A.dds\","
            "\"status\":\"archive\",\"found\":[\"Textures.bsa\"],\"fix\":null,\"candidates\":[]}\n"
            "{\"model\":\"meshes/b.nif\",\"index\":0,\"offset\":6,\"path\":"
            "\"textures\\\\both.dds\",\"status\":\"loose\","
            "\"found\":[\"textures/both.dds\",\"Textures.bsa\"],\"fix\":null,\"candidates\":[]}\n"
            "{\"model\":\"meshes/b.nif\",\"index\":1,\"offset\":33,\"path\":"
            "\"TEXTURES\\\\NOWHERE.tga\",\"status\":\"missing\",\"found\":[],\"fix\":null,"
            "\"candidates\":[]}\n"
            "{\"model\":\"meshes/early.nif\",\"index\":0,\"offset\":6,\"path\":"
            "\"textures\\\\clutter\\\\bucket.dds\",\"status\":\"loose\","
            "\"found\":[\"TEXTURES/Clutter/bucket.DDS\"],\"fix\":null,\"candidates\":[]}\n"
            "{\"model\":\"meshes/early.nif\",\"index\":1,\"offset\":57,\"path\":"
            "\"textures\\\\after.dds\",\"scan\":\"wide\",\"status\":\"missing\",\"found\":[],"
            "\"fix\":null,\"candidates\":[]}\n" +
            inside +
            "\"index\":0,\"offset\":6,\"path\":\"textures\\\\archived\\\\a.dds\","
            "\"status\":\"archive\",\"found\":[\"Textures.bsa\"],\"fix\":null,\"candidates\":[]}"
            "\n" +
            inside +
            "\"index\":1,\"offset\":39,\"path\":\"textures\\\\inside_missing.dds\","
            "\"status\":\"missing\",\"found\":[],\"fix\":null,\"candidates\":[]}\n");
}

// A model named with a line feed and one named with the text \x0A, and a path holding the text
// \x41, never show as one another (nor as "A"); an ordinary path's backslashes stay as they are.
TEST_F(CheckCommandTest, PlainRowsShowEveryNameUnambiguously) {
    const std::string model = datatree::Ref("textures\\x41.dds") + datatree::Gap() +
                              datatree::Ref("textures\\x.dds") + datatree::Gap();
    datatree::WriteFile(P("Rows/a\nb.nif"), model);
    datatree::WriteFile(P("Rows/a\\x0Ab.nif"), model);
    EXPECT_EQ(Run({"check", P("Rows")}), kExitFailed);
    // A backslash is written as \x5C where it would otherwise read as an escape, as before x41 or
    // x0A. In textures\x.dds no hex digits follow the x, so it stays. The line feed sorts before
    // the backslash, which puts its model first.
    EXPECT_EQ(Out(), "a\\x0Ab.nif\t0\ttextures\\x5Cx41.dds\t\n"
                     "a\\x0Ab.nif\t1\ttextures\\x.dds\t\n"
                     "a\\x5Cx0Ab.nif\t0\ttextures\\x5Cx41.dds\t\n"
                     "a\\x5Cx0Ab.nif\t1\ttextures\\x.dds\t\n");
}

TEST_F(CheckCommandTest, NothingMissingIsSuccess) {
    datatree::WriteFile(P("Clean/Meshes/a.nif"),
                        datatree::Ref("Textures\\A.dds") + datatree::Gap());
    datatree::WriteFile(P("Clean/textures/a.DDS"), "DDS");
    EXPECT_EQ(Run({"check", P("Clean")}), kExitOk);
    EXPECT_EQ(Out(), "");
    EXPECT_NE(Err().find("Missing: 0; found loose: 1;"), std::string::npos) << Err();
}

TEST_F(CheckCommandTest, TheDefaultIsTheGamesDataFolder) {
    // Wine's Z: drive leads by default to the root of the host's file system, so the entry names a
    // folder of this test. check has to add Data to the installed path, which is why the tree is
    // built one level below it.
    UseGame("Z:" + P("Game"));
    datatree::Build(P("Game/Data"));
    EXPECT_EQ(Run({"check"}), kExitFailed);
    EXPECT_EQ(Out(), "Meshes/Clutter/Farm/Bucket.NIF\t1\ttextures\\clutter\\missing.dds\t\n"
                     "meshes/b.nif\t1\tTEXTURES\\NOWHERE.tga\t\n"
                     "meshes/early.nif\t1\ttextures\\after.dds\t\n"
                     "Meshes.bsa:meshes\\inside.nif\t1\ttextures\\inside_missing.dds\t\n");
}

TEST_F(CheckCommandTest, UsageErrorsAndAFolderThatCannotBeListed) {
    UseGame("");
    EXPECT_EQ(Run({"check"}), kExitUsage);
    // rfind with position 0 can match at the start alone, so this tests a prefix and leaves open
    // what follows the message.
    EXPECT_EQ(Err().rfind("varnhold-cli: check needs a DATA_DIR: the game's Data folder was not "
                          "found in the Wine or Proton prefix\n",
                          0),
              0u)
        << Err();
    EXPECT_EQ(Run({"check", P("Data"), P("Data")}), kExitUsage);
    EXPECT_EQ(Run({"check", "--jason", P("Data")}), kExitUsage);
    EXPECT_EQ(Err().rfind("varnhold-cli: unknown option '--jason'\n", 0), 0u) << Err();
    EXPECT_EQ(Run({"check", P("absent")}), kExitFailed);
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(Err(), "Folder \"" + P("absent") + "\" could not be listed!\nvarnhold-cli: " +
                         P("absent") + ": No such file or directory\n");
}

TEST_F(CheckCommandTest, ExtractWritesTheArchivedModelAsPackedAndNeverOverAFile) {
    // The name differs from the stored one in case and slashes and still matches; the message
    // shows the archive's own spelling.
    EXPECT_EQ(Run({"extract", P("Data/Meshes.bsa"), "Meshes/Inside.NIF",
                   P("Data/meshes/new/inside.nif")}),
              kExitOk);
    EXPECT_EQ(ReadFile("Data/meshes/new/inside.nif"), datatree::ArchivedModel());
    EXPECT_EQ(Out(),
              "Extracted \"meshes\\inside.nif\" to \"" + P("Data/meshes/new/inside.nif") + "\".\n");

    // The file is read back after the refusal, so a target that was emptied before the command
    // failed would show.
    WriteFile("Data/meshes/kept.nif", "kept");
    EXPECT_EQ(
        Run({"extract", P("Data/Meshes.bsa"), "meshes\\inside.nif", P("Data/meshes/kept.nif")}),
        kExitFailed);
    EXPECT_EQ(ReadFile("Data/meshes/kept.nif"), "kept");
    EXPECT_EQ(Err(), "varnhold-cli: " + P("Data/meshes/kept.nif") +
                         ": exists already; it is not overwritten\n");

    EXPECT_EQ(Run({"extract", P("Data/Meshes.bsa"), "meshes\\none.nif", P("none.nif")}),
              kExitFailed);
    EXPECT_EQ(Err(),
              "varnhold-cli: " + P("Data/Meshes.bsa") + ": no file named meshes\\none.nif\n");
    EXPECT_EQ(Run({"extract", P("Data/Broken.bsa"), "meshes\\none.nif", P("none.nif")}),
              kExitFailed);
    EXPECT_EQ(Run({"extract", P("Data/Meshes.bsa"), "meshes\\inside.nif"}), kExitUsage);
    // Both failed extracts above name this target, so neither a missing entry nor an unreadable
    // archive may leave a file behind.
    EXPECT_FALSE(m_dir.Exists("none.nif"));
}

} // namespace

namespace {

// One row of the table: the test writes model with path as its single reference and expects fix at
// the end of that model's JSON row.
struct FixCase {
    std::string model; // under Fixes/meshes
    std::string path;  // its one texture path
    std::string fix;   // the JSON of its "fix" and "candidates"
};

} // namespace

// One model per rule over one Data folder, and the ambiguous and unmatched cases: each path's
// proposal in JSON, and the plain rows' fourth column.
TEST_F(CheckCommandTest, ProposesAFixForEachPathThatLeadsNowhere) {
    // The tree decides which rule applies: moved.dds exists once, in another folder, amb.dds
    // exists twice, and twin.dds has no .tga beside it. Adding a file with one of these names can
    // change a proposal.
    for (const char* texture :
         {"textures/a.dds", "textures/junk.dds", "textures/twin.dds", "textures/new/moved.dds",
          "textures/p/amb.dds", "textures/q/amb.dds", "Textures/Sub/Twice.dds"}) {
        datatree::WriteFile(P(std::string("Fixes/") + texture), "DDS");
    }
    const std::vector<FixCase> cases{
        {"1.nif", "a.dds",
         "\"fix\":{\"path\":\"textures\\\\a.dds\",\"why\":\"prefix\"},\"candidates\":[]"},
        {"2.nif", "C:\\Games\\Oblivion\\Data\\textures\\junk.dds",
         "\"fix\":{\"path\":\"textures\\\\junk.dds\",\"why\":\"junk\"},\"candidates\":[]"},
        {"3.nif", "textures\\sub\\\\twice.dds",
         "\"fix\":{\"path\":\"Textures\\\\Sub\\\\Twice.dds\",\"why\":\"slashes\"},"
         "\"candidates\":[]"},
        {"4.nif", "textures\\twin.tga",
         "\"fix\":{\"path\":\"textures\\\\twin.dds\",\"why\":\"twin\"},\"candidates\":[]"},
        {"5.nif", "textures\\old\\moved.dds",
         "\"fix\":{\"path\":\"textures\\\\new\\\\moved.dds\",\"why\":\"moved\"},"
         "\"candidates\":[]"},
        {"6.nif", "textures\\x\\amb.dds",
         "\"fix\":null,\"candidates\":[\"textures\\\\p\\\\amb.dds\",\"textures\\\\q\\\\amb.dds\"]"},
        {"7.nif", "textures\\nothing.dds", "\"fix\":null,\"candidates\":[]"},
    };
    for (const FixCase& c : cases) {
        datatree::WriteFile(P("Fixes/meshes/" + c.model), datatree::Gap() + datatree::Ref(c.path));
    }
    EXPECT_EQ(Run({"check", "--json", P("Fixes")}), kExitFailed);
    const std::string json = Out();
    for (const FixCase& c : cases) {
        const size_t line = json.find("\"model\":\"meshes/" + c.model + "\"");
        // A missing row has to end the test here, since substr would throw for npos.
        ASSERT_NE(line, std::string::npos) << c.model << "\n" << json;
        const std::string row = json.substr(line, json.find('\n', line) - line);
        // fix and candidates are the last fields of a row, so comparing its end is enough. The
        // leading comma makes the match start at a field's boundary.
        EXPECT_TRUE(row.ends_with("," + c.fix + "}")) << row;
    }
    EXPECT_EQ(Run({"check", P("Fixes")}), kExitFailed);
    EXPECT_NE(Out().find("meshes/4.nif\t0\ttextures\\twin.tga\ttextures\\twin.dds\n"),
              std::string::npos)
        << Out();
    EXPECT_NE(Out().find("meshes/7.nif\t0\ttextures\\nothing.dds\t\n"), std::string::npos) << Out();
}

// Paths the strict scan passes over: a '/' is found among loose files only, so the one whose
// texture is only archived gets the slashes fix; an upper-case extension and bytes from 0x80 up
// are looked up as any path is. list --all numbers them after the strict scan's paths.
TEST_F(CheckCommandTest, TheWideScansPathsAreCheckedAndListed) {
    // both.dds is referred to with a backslash and with a slash, to show that the second spelling
    // does not find the copy in Textures.bsa. The full stop after \xE9 ends the hex escape; a
    // letter from a to f there would be taken into it.
    const std::string model = datatree::Gap() + datatree::Ref("textures\\both.dds") +
                              datatree::Gap() + datatree::Ref("textures/archived/a.dds") +
                              datatree::Gap() + datatree::Ref("textures/both.dds") +
                              datatree::Gap() + datatree::Ref("textures\\UPPER.DDS") +
                              datatree::Gap() + datatree::Ref("textures\\caf\xE9.dds") +
                              datatree::Gap();
    datatree::WriteFile(P("Data/meshes/wide.nif"), model);
    datatree::WriteFile(P("Data/textures/upper.dds"), "DDS");
    EXPECT_EQ(Run({"check", "--json", P("Data")}), kExitFailed);
    const std::string wide = "{\"model\":\"meshes/wide.nif\",";
    // Together with the next statement this cuts out wide.nif's rows, up to the first row of
    // Meshes.bsa. It relies on loose models being listed before archived ones and on no other
    // model's rows falling between.
    const std::string rows = Out().substr(Out().find(wide));
    EXPECT_EQ(rows.substr(0, rows.find("{\"model\":\"Meshes.bsa")),
              wide +
                  "\"index\":0,\"offset\":6,\"path\":\"textures\\\\both.dds\",\"status\":\"loose\","
                  "\"found\":[\"textures/both.dds\",\"Textures.bsa\"],\"fix\":null,"
                  "\"candidates\":[]}\n" +
                  wide +
                  "\"index\":1,\"offset\":33,\"path\":\"textures/archived/a.dds\",\"scan\":"
                  "\"wide\",\"status\":\"missing\",\"found\":[],\"fix\":{\"path\":"
                  "\"textures\\\\archived\\\\a.dds\",\"why\":\"slashes\"},\"candidates\":[]}\n" +
                  wide +
                  "\"index\":2,\"offset\":66,\"path\":\"textures/both.dds\",\"scan\":\"wide\","
                  "\"status\":\"loose\",\"found\":[\"textures/both.dds\"],\"fix\":null,"
                  "\"candidates\":[]}\n" +
                  wide +
                  "\"index\":3,\"offset\":93,\"path\":\"textures\\\\UPPER.DDS\",\"scan\":\"wide\","
                  "\"status\":\"loose\",\"found\":[\"textures/upper.dds\"],\"fix\":null,"
                  "\"candidates\":[]}\n" +
                  wide +
                  "\"index\":4,\"offset\":121,\"path\":\"textures\\\\caf\\u00e9.dds\",\"scan\":"
                  "\"wide\",\"status\":\"missing\",\"found\":[],\"fix\":null,\"candidates\":[]}\n");
    EXPECT_EQ(Run({"list", P("Data/meshes/wide.nif")}), kExitOk);
    EXPECT_EQ(Out(), "0\t6\ttextures\\both.dds\n");
    EXPECT_EQ(Run({"list", "--all", P("Data/meshes/wide.nif")}), kExitOk);
    EXPECT_EQ(Out(), "0\t6\ttextures\\both.dds\n"
                     "1\t33\ttextures/archived/a.dds\n"
                     "2\t66\ttextures/both.dds\n"
                     "3\t93\ttextures\\UPPER.DDS\n"
                     "4\t121\ttextures\\caf\xE9.dds\n");
}

// A loose and an archived model with proposals, one whose archived name leads outside OUT: -n
// writes nothing, the fix writes exactly the proposed paths, and the Data folder stays as it
// was.
TEST_F(CheckCommandTest, FixIntoWritesTheProposalsIntoAFolderOfItsOwn) {
    const std::string loose = datatree::Gap() + datatree::Ref("textures\\old\\moved.dds") +
                              datatree::Gap() + datatree::Ref("textures\\nothing.dds") +
                              datatree::Gap();
    const std::string archived =
        datatree::Gap() + datatree::Ref("textures\\twin.tga") + datatree::Gap();
    datatree::WriteFile(P("Fix/meshes/a.nif"), loose);
    datatree::WriteFile(P("Fix/textures/new/moved.dds"), "DDS");
    datatree::WriteFile(P("Fix/textures/twin.dds"), "DDS");
    // Both entries hold the same bytes, so the name alone decides that arch.nif is written and
    // escape.nif is not.
    const bsa::Layout models = bsa::Write({
        {"meshes\\arch.nif", archived},
        {"..\\escape.nif", archived},
    });
    datatree::WriteFile(P("Fix/Models.bsa"), models.Text());

    EXPECT_EQ(Run({"check", P("Fix"), "--fix-into", P("Out"), "-n"}), kExitFailed);
    EXPECT_FALSE(std::filesystem::exists(P("Out")));
    const std::string plan = "meshes/a.nif\n"
                             "  textures\\old\\moved.dds => textures\\new\\moved.dds\n";
    EXPECT_NE(Err().find(plan), std::string::npos) << Err();
    EXPECT_NE(Err().find("Models.bsa:meshes\\arch.nif\n"
                         "  textures\\twin.tga => textures\\twin.dds\n"),
              std::string::npos)
        << Err();
    // The two models are a.nif and arch.nif, with one fix each. The path without a proposal is
    // textures\nothing.dds, and the model left out is escape.nif, whose path is not counted as
    // fixed.
    EXPECT_TRUE(Err().ends_with("Models to write: 2; paths fixed: 2; paths left without a "
                                "proposal: 1; models left out: 1.\n"))
        << Err();

    // Writing the fixes does not make the run a success: the Data folder still has its missing
    // paths.
    EXPECT_EQ(Run({"check", P("Fix"), "--fix-into", P("Out")}), kExitFailed);
    EXPECT_NE(Err().find("Model left out: its name in the archive leads outside the folder."),
              std::string::npos)
        << Err();
    EXPECT_TRUE(Err().ends_with("Models written: 2; paths fixed: 2; paths left without a "
                                "proposal: 1; models left out: 1.\n"))
        << Err();
    EXPECT_EQ(ReadFile("Out/meshes/a.nif"),
              datatree::Gap() + datatree::Ref("textures\\new\\moved.dds") + datatree::Gap() +
                  datatree::Ref("textures\\nothing.dds") + datatree::Gap());
    // An archived model is written under its name inside the archive, so Models.bsa is no part of
    // the path in Out.
    EXPECT_EQ(ReadFile("Out/meshes/arch.nif"),
              datatree::Gap() + datatree::Ref("textures\\twin.dds") + datatree::Gap());
    // This is where ..\escape.nif would land if it were joined to Out.
    EXPECT_FALSE(std::filesystem::exists(P("escape.nif")));
    EXPECT_EQ(ReadFile("Fix/meshes/a.nif"), loose);
    EXPECT_EQ(ReadFile("Fix/Models.bsa"), models.Text());
    // The fixed model, listed again, has every proposed path.
    EXPECT_EQ(Run({"list", P("Out/meshes/arch.nif")}), kExitOk);
    EXPECT_EQ(Out(), "0\t6\ttextures\\twin.dds\n");
    // Checked again with OUT laid over Data, the fixed models hide the old ones (the archived
    // one too), and only the path without a proposal is left; rows name their layers.
    EXPECT_EQ(Run({"check", P("Fix"), "--layer", P("Out")}), kExitFailed);
    // With a layer, rows begin with the name of the folder they come from. escape.nif has no copy
    // in Out to hide it, so its old path still shows. The two paths found loose are the fixed
    // ones.
    EXPECT_EQ(Out(), "Out:meshes/a.nif\t1\ttextures\\nothing.dds\t\n"
                     "Data:Models.bsa:..\\escape.nif\t0\ttextures\\twin.tga\ttextures\\twin.dds\n");
    EXPECT_NE(Err().find("Missing: 2; found loose: 2;"), std::string::npos) << Err();
}

// A layer's loose textures are found as the Data folder's are, and a folder that cannot be
// listed fails the check as the Data folder does.
TEST_F(CheckCommandTest, ALayersTexturesAreFound) {
    datatree::WriteFile(P("Layer/textures/clutter/missing.dds"), "DDS");
    datatree::WriteFile(P("Layer/Textures/NOWHERE.TGA"), "TGA");
    // Data alone has four missing paths. The layer supplies missing.dds and, in another case,
    // NOWHERE.TGA, which leaves two.
    EXPECT_EQ(Run({"check", P("Data"), "--layer", P("Layer")}), kExitFailed);
    EXPECT_EQ(Out(), "Data:meshes/early.nif\t1\ttextures\\after.dds\t\n"
                     "Data:Meshes.bsa:meshes\\inside.nif\t1\ttextures\\inside_missing.dds\t\n");
    EXPECT_EQ(Run({"check", P("Data"), "--layer", P("absent")}), kExitFailed);
    EXPECT_NE(Err().find("Folder \"" + P("absent") + "\" could not be listed!\n"),
              std::string::npos)
        << Err();
}

TEST_F(CheckCommandTest, FixIntoRefusesAFolderInsideTheDataFolder) {
    // The Data folder itself, a folder below it that does not exist yet, and a path that reaches
    // Data/x by way of meshes/.. are all refused.
    for (const std::string& out : {P("Data"), P("Data/fixes"), P("Data/meshes/../x")}) {
        EXPECT_EQ(Run({"check", P("Data"), "--fix-into", out}), kExitUsage) << out;
        EXPECT_EQ(Err().rfind("varnhold-cli: check --fix-into needs an OUT outside DATA_DIR", 0),
                  0u)
            << Err();
    }
    EXPECT_FALSE(std::filesystem::exists(P("Data/fixes")));
    // Without --fix-into there is nothing for -n to hold back, so it is a usage error.
    EXPECT_EQ(Run({"check", P("Data"), "-n"}), kExitUsage);
}
