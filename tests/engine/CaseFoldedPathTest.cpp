#include "CaseFoldedPath.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A Data folder whose folders and files are spelled in cases of their own.
class CaseFoldedPathTest : public testing::Test {
protected:
    void SetUp() override {
        m_data.Write("Meshes/BSA/Chair2.NIF", "loose chair");
        // Both spellings of one folder, as a case-sensitive file system allows.
        m_data.Write("Sound/a.wav", "upper");
        m_data.Write("sound/b.wav", "lower");
        // A file with a folder's name, beside the folder.
        m_data.Write("textures", "not a folder");
        m_data.Write("Textures/rock.dds", "rock");
        std::filesystem::create_directory_symlink(m_data.Path() / "Meshes",
                                                  m_data.Path() / "LinkedMeshes");
    }
    std::string Root() const { return m_data.Path().string(); }

    CTempFolder m_data;
};

TEST_F(CaseFoldedPathTest, EachPartTakesTheSpellingOfTheEntryThatExists) {
    const struct {
        const char* relative;
        const char* folded;
    } cases[] = {
        // An existing file in any case is that file.
        {"meshes/bsa/chair2.nif", "Meshes/BSA/Chair2.NIF"},
        {"MESHES/Bsa/CHAIR2.nif", "Meshes/BSA/Chair2.NIF"},
        // A new file goes into the folders that exist, as they are spelled.
        {"meshes/bsa/new.nif", "Meshes/BSA/new.nif"},
        {"meshes/new/deeper/x.nif", "Meshes/new/deeper/x.nif"},
        {"other/x.nif", "other/x.nif"},
        // The exact spelling first, else the first in byte order.
        {"sound/b.wav", "sound/b.wav"},
        {"Sound/a.wav", "Sound/a.wav"},
        {"SOUND/a.wav", "Sound/a.wav"},
        {"SOUND/b.wav", "Sound/b.wav"},
        // A folder part is a folder, a link to one too.
        {"textures/rock.dds", "Textures/rock.dds"},
        {"linkedmeshes/bsa/chair2.nif", "LinkedMeshes/BSA/Chair2.NIF"},
        // The last part may be a folder or a file.
        {"textures", "textures"},
        {"meshes/bsa", "Meshes/BSA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(CaseFoldedPath(Root(), Root() + "/" + c.relative), Root() + "/" + c.folded);
    }
}

TEST_F(CaseFoldedPathTest, SeparatorsAndPathsElsewhereStayAsWritten) {
    // A root written with its trailing separator, as a folder edit may hold it.
    EXPECT_EQ(CaseFoldedPath(Root() + "/", Root() + "//meshes//bsa/chair2.nif"),
              Root() + "//Meshes//BSA/Chair2.NIF");
    EXPECT_EQ(CaseFoldedPath(Root(), Root()), Root());
    EXPECT_EQ(CaseFoldedPath(Root() + "/Meshes", "/elsewhere/meshes/x.nif"),
              "/elsewhere/meshes/x.nif");
    // A root that cannot be listed matches nothing.
    EXPECT_EQ(CaseFoldedPath(Root() + "/missing", Root() + "/missing/meshes/x.nif"),
              Root() + "/missing/meshes/x.nif");
}

} // namespace
