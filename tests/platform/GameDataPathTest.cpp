/*
 * Checks how the game's install folder is read from registry files and turned into a path on this
 * system. The helpers build small hives in Wine's and regedit's text forms; a test writes them
 * into a temporary folder and names them through SetRegistryFiles. GetGameDataPath then gives the
 * Windows path and GetGameDataFolder the mapped one. The list of registry files is shared by the
 * whole process, so a test that sets it clears it again at its end.
 */
#include "GameDataPath.h"
#include "Registry.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace reg;

namespace {

std::string Wine(const std::string& body) {
    return "WINE REGISTRY Version 2\n\n" + body;
}
std::string User(const std::string& body) {
    return "Windows Registry Editor Version 5.00\n\n" + body;
}

// In the file, Wine's section has doubled backslashes, starts below the hive's root and ends with
// a number. Regedit's has single backslashes and begins with the hive's name.
const std::string kWineGame = "[Software\\\\Bethesda Softworks\\\\Oblivion] 1700000000\n";
const std::string kWineGame32 =
    "[Software\\\\Wow6432Node\\\\Bethesda Softworks\\\\Oblivion] 1700000000\n";
const std::string kUserGame = "[HKEY_CURRENT_USER\\Software\\Bethesda Softworks\\Oblivion]\n";

// The value line of "Installed Path" as a text; backslashes are doubled as both files do.
std::string InstalledPath(std::string path) {
    // The search resumes two places on, past the inserted backslash and the one it doubles; one
    // place on would find the same backslash forever. "C:\G" is found at 2, becomes "C:\\G", and
    // the search goes on at 4.
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 2)) {
        path.insert(at, 1, '\\');
    }
    return "\"Installed Path\"=\"" + path + "\"\n";
}

TEST(GameDataPathTest, StripTrailingBackslashRemovesOneBackslash) {
    // Two backslashes lose just the last one, and a slash at the end is no backslash, so "/home/"
    // stays whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"\\", ""},
        {"C:\\Games", "C:\\Games"},
        {"C:\\Games\\", "C:\\Games"},
        {"C:\\Games\\\\", "C:\\Games\\"},
        {"/home/", "/home/"},
    };
    for (const auto& [path, stripped] : cases) {
        EXPECT_EQ(StripTrailingBackslash(path), stripped) << path;
    }
}

TEST(GameDataPathTest, FindsTheInstalledPathAsWindowsPath) {
    // "C:\" and 256 letters make 259 characters, which with the terminating zero take 260 bytes.
    // One letter more is too long and must give no path, not a shortened one.
    const std::string path259 = "C:\\" + std::string(256, 'a');
    const std::string path260 = path259 + "b";
    struct Case {
        const char* what;
        std::string systemReg;
        std::string userReg;
        std::string expected;
    };
    // An existing machine key settles the matter: if its value is missing or of another type, the
    // result is empty even though the user key is complete. The 32-bit view of the machine hive
    // also comes before the user key. The bytes 44,3a,5c,4f,5c spell "D:\O\" without a zero; the
    // end of the data then ends the text, one backslash goes and "\Data" is added. A zero inside
    // ends the text early, so "junk" is dropped.
    const std::vector<Case> cases = {
        {"no trailing backslash", Wine(kWineGame + InstalledPath("C:\\Games\\Oblivion")), "",
         "C:\\Games\\Oblivion\\Data"},
        {"one trailing backslash", Wine(kWineGame + InstalledPath("C:\\Games\\Oblivion\\")), "",
         "C:\\Games\\Oblivion\\Data"},
        {"two trailing backslashes", Wine(kWineGame + InstalledPath("C:\\Games\\Oblivion\\\\")), "",
         "C:\\Games\\Oblivion\\\\Data"},
        {"empty text", Wine(kWineGame + InstalledPath("")), "", "\\Data"},
        {"expandable text",
         Wine(kWineGame + "\"Installed Path\"=str(2):\"C:\\\\Games\\\\Oblivion\"\n"), "", ""},
        {"machine key without the value, user key complete", Wine(kWineGame + "\"Other\"=\"x\"\n"),
         User(kUserGame + InstalledPath("D:\\Oblivion")), ""},
        {"machine value of another type, user key complete",
         Wine(kWineGame + "\"Installed Path\"=dword:00000001\n"),
         User(kUserGame + InstalledPath("D:\\Oblivion")), ""},
        {"user key only", "", User(kUserGame + InstalledPath("D:\\Oblivion\\")),
         "D:\\Oblivion\\Data"},
        {"32-bit view", Wine(kWineGame32 + InstalledPath("C:\\Program Files (x86)\\Oblivion\\")),
         User(kUserGame + InstalledPath("D:\\Oblivion")),
         "C:\\Program Files (x86)\\Oblivion\\Data"},
        {"259 characters fill the buffer", Wine(kWineGame + InstalledPath(path259)), "",
         path259 + "\\Data"},
        {"260 characters do not fit", Wine(kWineGame + InstalledPath(path260)), "", ""},
        {"300 characters", Wine(kWineGame + InstalledPath(std::string(300, 'x'))), "", ""},
        {"text without terminating zero", "",
         User(kUserGame + "\"Installed Path\"=hex(1):44,3a,5c,4f,5c\n"), "D:\\O\\Data"},
        {"text with a zero inside", "",
         User(kUserGame + "\"Installed Path\"=hex(1):44,3a,5c,4f,00,6a,75,6e,6b,00\n"),
         "D:\\O\\Data"},
        {"no key anywhere", Wine("[Software\\\\Other] 1\n\"Installed Path\"=\"C:\\\\\"\n"), "", ""},
    };
    CTempFolder folder;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A numbered folder for each case keeps the hives of one case from answering for another.
        const fs::path base = folder.Path() / std::to_string(++number);
        WriteText(base / "system.reg", c.systemReg);
        WriteText(base / "user.reg", c.userReg);
        // The user hive comes first in the list and the machine hive second.
        SetRegistryFiles({(base / "user.reg").string(), (base / "system.reg").string()});
        EXPECT_EQ(GetGameDataPath(), c.expected);
    }
    SetRegistryFiles({});
}

TEST(GameDataPathTest, MapsWindowsPathsIntoThePrefix) {
    CTempFolder folder;
    const std::string linked = (folder.Path() / "linked").string();
    const std::string plain = (folder.Path() / "plain").string();
    fs::create_directories(linked + "/drive_c");
    fs::create_directories(linked + "/dosdevices");
    // The link's target is resolved from the dosdevices folder, so "../drive_c" is the drive_c
    // beside it.
    fs::create_directory_symlink("../drive_c", linked + "/dosdevices/c:");
    // A link to a folder outside the prefix, which need not exist.
    fs::create_directory_symlink("/srv/mods/", linked + "/dosdevices/e:");
    fs::create_directories(plain + "/drive_c");

    struct Case {
        std::string windowsPath;
        std::string prefix;
        std::string expected;
    };
    // A drive link wins where there is one. Without it C: falls back to drive_c, Z: is the root of
    // the file system, and another letter is looked for under dosdevices in lower case, as D:
    // becomes "d:". With no prefix Z: can still be mapped but C: cannot, which gives an empty
    // path. A slash that ends the prefix or a link's target is not doubled: "/srv/mods/" and
    // "\Mods" give "/srv/mods/Mods".
    const std::vector<Case> cases = {
        {"C:\\Games\\Oblivion\\Data", linked, linked + "/drive_c/Games/Oblivion/Data"},
        {"c:\\", linked + "/", linked + "/drive_c/"},
        {"E:\\Mods", linked, "/srv/mods/Mods"},
        {"C:\\Games\\Oblivion\\Data", plain, plain + "/drive_c/Games/Oblivion/Data"},
        {"c:\\Games", plain + "/", plain + "/drive_c/Games"},
        {"D:\\Games\\Data", plain, plain + "/dosdevices/d:/Games/Data"},
        {"Z:\\home\\user\\Oblivion\\Data", plain, "/home/user/Oblivion/Data"},
        {"z:\\", plain, "/"},
        {"Z:\\srv", "", "/srv"},
        {"C:\\Games", "", ""},
        {"\\Data", plain, "/Data"},
        {"", plain, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowsPath + " in " + c.prefix);
        EXPECT_EQ(MapWindowsPath(c.windowsPath, c.prefix), c.expected);
    }
}

TEST(GameDataPathTest, GameDataFolderLiesInThePrefixOfTheMachineHive) {
    CTempFolder folder;
    const fs::path prefix = folder.Path() / "pfx";
    fs::create_directories(prefix / "drive_c" / "Games" / "Oblivion" / "Data");
    WriteText(prefix / "system.reg", Wine(kWineGame + InstalledPath("C:\\Games\\Oblivion\\")));
    // The prefix is taken from where system.reg lies. The user hive is named outside it and never
    // written, so it can supply neither the key nor the prefix.
    SetRegistryFiles({(folder.Path() / "user.reg").string(), (prefix / "system.reg").string()});

    EXPECT_EQ(GetGameDataFolder(), (prefix / "drive_c/Games/Oblivion/Data").string());
    EXPECT_TRUE(fs::is_directory(GetGameDataFolder()));

    WriteText(prefix / "system.reg", "");
    SetRegistryFiles({(folder.Path() / "user.reg").string(), (prefix / "system.reg").string()});
    // Without an install key the folder is empty too, not the bare prefix or a "Data" folder in
    // it.
    EXPECT_EQ(GetGameDataFolder(), "");
    SetRegistryFiles({});
}

// A machine hive from a prefix holds a key far deeper than any real hive: the key is passed over,
// the game is still found, and the hive is freed when the files change and at the end.
TEST(GameDataPathTest, AMachineHiveNestedDeeperThanAnyIsReadAround) {
    // The first key is already there, so the loop starts at 1 and the path ends up 200,000 keys
    // deep.
    std::string deep = "[k";
    for (int depth = 1; depth < 200'000; ++depth) {
        deep += "\\\\k";
    }
    CTempFolder folder;
    const fs::path prefix = folder.Path() / "pfx";
    // The game's section follows the deep one, so it is found only if reading goes on at the next
    // section.
    WriteText(prefix / "system.reg", Wine(deep + "] 1700000000\n\"v\"=\"x\"\n" + kWineGame +
                                          InstalledPath("C:\\Oblivion")));
    SetRegistryFiles({(folder.Path() / "user.reg").string(), (prefix / "system.reg").string()});
    EXPECT_EQ(GetGameDataPath(), "C:\\Oblivion\\Data");
    SetRegistryFiles({});
}

} // namespace
