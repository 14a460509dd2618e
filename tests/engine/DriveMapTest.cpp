#include "DriveMap.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class DriveMapTest : public testing::Test {
protected:
    void SetUp() override {
        m_root = fs::canonical(m_folder.Path()).string();
        m_prefix = m_root + "/prefix";
        // D: links to a folder beside the drive links, as winecfg makes it; C: has no link.
        fs::create_directories(m_prefix + "/dosdevices");
        fs::create_directories(m_prefix + "/drive_d/Games/Oblivion");
        fs::create_directories(m_prefix + "/drive_c/Program Files/Oblivion");
        fs::create_symlink("../drive_d", m_prefix + "/dosdevices/d:");
        fs::create_symlink(m_root, m_prefix + "/dosdevices/e:");
        fs::create_directories(m_root + "/instance/Mods");
    }

    CTempFolder m_folder;
    std::string m_root;
    std::string m_prefix;
};

TEST_F(DriveMapTest, AStoredPathLeadsWhereWineWouldFindIt) {
    struct Case {
        std::string stored;
        std::string path;
    };
    const Case cases[] = {
        // Through a drive link, relative or absolute, the names found in any case.
        {"D:\\games\\OBLIVION", m_prefix + "/drive_d/Games/Oblivion"},
        {"d:/Games/Oblivion/", m_prefix + "/drive_d/Games/Oblivion"},
        {"E:\\instance\\mods", m_root + "/instance/Mods"},
        // C: without a link is drive_c.
        {"C:\\Program Files\\Oblivion", m_prefix + "/drive_c/Program Files/Oblivion"},
        // Z: is the root; so is a path that begins with a separator.
        {"Z:" + m_root + "/instance", m_root + "/instance"},
        {"Z:\\", "/"},
        {m_root + "\\instance", m_root + "/instance"},
        // Relative to the folder given; a name that is not there is kept as written, with
        // what follows it.
        {"mods", m_root + "/instance/Mods"},
        {"..\\instance\\Missing\\Deeper", m_root + "/instance/../instance/Missing/Deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string path;
        std::string why;
        EXPECT_TRUE(MapStoredPath(c.stored, m_root + "/instance", m_prefix, path, why)) << why;
        EXPECT_EQ(path, c.path);
    }
}

TEST_F(DriveMapTest, APathWithoutAFolderHereSaysWhy) {
    struct Case {
        std::string stored;
        std::string prefix;
        std::string why;
    };
    const Case cases[] = {
        {"", m_prefix, "is empty"},
        {"\\\\server\\share\\mods", m_prefix,
         "is a network path, which names no folder of this system"},
        {"F:\\Mods", m_prefix,
         "names drive F:, which the Wine prefix " + m_prefix + " does not have"},
        {"c:\\Games", "", "names drive C:, and no Wine prefix is known to find its folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string path = "untouched";
        std::string why;
        EXPECT_FALSE(MapStoredPath(c.stored, m_root, c.prefix, path, why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(path, "untouched");
    }
}

TEST_F(DriveMapTest, AFolderInsideAPrefixFindsIt) {
    const std::string global =
        m_prefix + "/drive_c/users/player/AppData/Local/ModOrganizer/Oblivion";
    fs::create_directories(global);
    EXPECT_EQ(EnclosingWinePrefix(global), m_prefix);
    EXPECT_EQ(EnclosingWinePrefix(m_prefix), m_prefix);
    EXPECT_EQ(EnclosingWinePrefix(m_root + "/instance"), "");
}

} // namespace
