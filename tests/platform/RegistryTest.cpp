#include "Registry.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace reg;
using namespace std::string_literals;

namespace {

struct Read {
    LONG status = -1;
    DWORD type = 0;
    std::string data;
};

class RegistryTest : public testing::Test {
protected:
    void SetUp() override { Reload(); }
    void TearDown() override { SetRegistryFiles({}); }

    // Drops everything held in memory: the next call reads the files again.
    void Reload() { SetRegistryFiles({UserReg().string(), SystemReg().string()}); }

    fs::path UserReg() const { return m_folder.Path() / "config" / "varnhold" / "user.reg"; }
    fs::path SystemReg() const { return m_folder.Path() / "pfx" / "system.reg"; }

    static HKEY Create(const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS) << path;
        return key;
    }

    static LONG Set(HKEY key, const char* name, DWORD type, const std::string& data) {
        return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                              static_cast<DWORD>(data.size()));
    }

    // Asks for the size first, then reads into a buffer of exactly that size.
    static Read Query(HKEY key, const char* name) {
        Read read;
        DWORD size = 0;
        read.status = RegQueryValueExA(key, name, nullptr, &read.type, nullptr, &size);
        if (read.status == ERROR_SUCCESS) {
            read.data.resize(size);
            read.status = RegQueryValueExA(key, name, nullptr, &read.type,
                                           reinterpret_cast<BYTE*>(read.data.data()), &size);
            read.data.resize(size);
        }
        return read;
    }

    static std::vector<std::string> ValueNames(HKEY key) {
        std::vector<std::string> names;
        char name[260];
        DWORD nameSize = sizeof name;
        for (DWORD i = 0; RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr, nullptr,
                                        nullptr) == ERROR_SUCCESS;
             ++i, nameSize = sizeof name) {
            names.emplace_back(name, nameSize);
        }
        return names;
    }

    CTestFolder m_folder;
};

TEST_F(RegistryTest, ValuesSurviveTheFileWithTypeSizeAndBytes) {
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    };
    const std::vector<Case> cases = {
        {"src_dir", REG_SZ, "C:\\Games\\Oblivion\\Data\0"s},
        {"empty", REG_SZ, "\0"s},
        {"unterminated", REG_SZ, "abc"s},
        {"nothing", REG_SZ, ""s},
        {"latin1", REG_SZ, "textures\\\xe9p\xe9\xff.dds\0"s},
        {"expand", REG_EXPAND_SZ, "%WINDIR%\0"s},
        {"tab", REG_DWORD, "\x05\0\0\0"s},
        {"dlg_rc", REG_BINARY, "\xf6\xff\xff\xff\x14\0\0\0\xf4\x01\0\0\xe8\x03\0\0"s},
        {"rule", REG_BINARY, "\x03\0\0\0abc\0xy\0"s},
        {"", REG_SZ, "default\0"s},
        {"odd type", 0x12345, "\0\x01\x02"s},
    };
    const HKEY key = Create("Software\\Corvane\\Tarrow");
    for (const Case& c : cases) {
        EXPECT_EQ(Set(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
    }
    RegCloseKey(key);
    Reload();

    HKEY reread = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "software\\CORVANE\\tarrow", &reread), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = Query(reread, c.name);
        EXPECT_EQ(read.status, ERROR_SUCCESS);
        EXPECT_EQ(read.type, c.type);
        EXPECT_EQ(read.data, c.data);
    }
    EXPECT_EQ(Query(reread, nullptr).data, "default\0"s);
    EXPECT_EQ(RegCloseKey(reread), ERROR_SUCCESS);
}

TEST_F(RegistryTest, QueryReportsSizeAndRefusesSmallBuffers) {
    const HKEY key = Create("Software\\Corvane\\Tarrow");
    ASSERT_EQ(Set(key, "prfx", REG_SZ, "textures\\\0"s), ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "PRFX", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 10u);

    BYTE buffer[16] = {};
    size = 9;
    type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "prfx", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(type, REG_SZ);

    size = 10;
    EXPECT_EQ(RegQueryValueExA(key, "prfx", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), "textures\\\0"s);

    EXPECT_EQ(RegQueryValueExA(key, "prfx", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "prfx", nullptr, &type, buffer, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Query(key, "missing").status, ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrderAcrossRewrites) {
    const HKEY key = Create("Software\\Corvane\\Tarrow\\patterns");
    for (const char* name : {"2", "0", "10", "1"}) {
        ASSERT_EQ(Set(key, name, REG_BINARY, "\x01\0\0\0a\0b\0"s), ERROR_SUCCESS);
    }
    ASSERT_EQ(Set(key, "0", REG_SZ, "changed\0"s), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"2", "0", "10", "1"}));
    RegCloseKey(key);

    Reload();
    HKEY reread = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow\\patterns", &reread),
              ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(reread), (std::vector<std::string>{"2", "0", "10", "1"}));

    char name[260];
    DWORD nameSize = sizeof name;
    DWORD type = 0;
    BYTE data[260];
    DWORD size = sizeof data;
    ASSERT_EQ(RegEnumValueA(reread, 1, name, &nameSize, nullptr, &type, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(name), "0");
    EXPECT_EQ(nameSize, 1u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "changed\0"s);

    nameSize = sizeof name;
    size = 7;
    EXPECT_EQ(RegEnumValueA(reread, 0, name, &nameSize, nullptr, &type, data, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    nameSize = 2;
    size = sizeof data;
    EXPECT_EQ(RegEnumValueA(reread, 2, name, &nameSize, nullptr, &type, data, &size),
              ERROR_MORE_DATA);
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValueA(reread, 4, name, &nameSize, nullptr, &type, data, &size),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(reread);
}

TEST_F(RegistryTest, KeysAreCreatedOpenedAndDeleted) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Corvane", &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);

    const HKEY tarrow = Create("Software\\Corvane\\Tarrow");
    const HKEY patterns = Create("Software\\Corvane\\Tarrow\\patterns");
    ASSERT_EQ(Set(patterns, "0", REG_BINARY, "old"s), ERROR_SUCCESS);
    RegCloseKey(patterns);
    Create("Software\\Corvane\\Tarrow\\empty");

    // The save of the rule list: delete, create anew, write the rows.
    ASSERT_EQ(RegDeleteKeyA(tarrow, "PATTERNS"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(tarrow, "patterns"), ERROR_FILE_NOT_FOUND);
    HKEY fresh = nullptr;
    ASSERT_EQ(RegCreateKeyA(tarrow, "patterns", &fresh), ERROR_SUCCESS);
    EXPECT_TRUE(ValueNames(fresh).empty());
    ASSERT_EQ(Set(fresh, "1", REG_BINARY, "new"s), ERROR_SUCCESS);
    RegCloseKey(fresh);

    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software", &software), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(software, "Corvane\\Tarrow"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(software, ""), ERROR_INVALID_PARAMETER);
    RegCloseKey(software);
    RegCloseKey(tarrow);

    Reload();
    HKEY reread = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow\\patterns", &reread),
              ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(reread), std::vector<std::string>{"1"});
    RegCloseKey(reread);
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow\\empty", &reread),
              ERROR_SUCCESS);
    RegCloseKey(reread);
}

TEST_F(RegistryTest, HandlesOfDeletedKeysAndClosedHandlesFail) {
    const HKEY doomed = Create("Software\\Corvane\\Tarrow\\patterns");
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow\\patterns"),
              ERROR_SUCCESS);
    EXPECT_EQ(Set(doomed, "0", REG_BINARY, "x"s), ERROR_KEY_DELETED);
    EXPECT_EQ(Query(doomed, "0").status, ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(doomed), ERROR_SUCCESS);

    EXPECT_EQ(RegCloseKey(doomed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Set(doomed, "0", REG_BINARY, "x"s), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);

    const HKEY open = Create("Software");
    Reload();
    EXPECT_EQ(Query(open, "x").status, ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, MalformedArgumentsAreRefused) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "\\Software", &key), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "a\\\\b", &key), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "line\nbreak", &key), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_BINARY, nullptr, 1),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "v").data, "");
    EXPECT_EQ(
        RegEnumValueA(HKEY_CURRENT_USER, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, EveryChangeRewritesTheFileAtOnce) {
    EXPECT_FALSE(fs::exists(UserReg()));
    const HKEY key = Create("Software\\Corvane\\Tarrow");
    const std::string created = ReadText(UserReg());
    EXPECT_NE(created.find("[HKEY_CURRENT_USER\\Software\\Corvane\\Tarrow]\n"), std::string::npos)
        << created;

    ASSERT_EQ(Set(key, "tab", REG_DWORD, "\x01\0\0\0"s), ERROR_SUCCESS);
    EXPECT_NE(ReadText(UserReg()).find("\n\"tab\"=dword:00000001\n"), std::string::npos);
    ASSERT_EQ(Set(key, "tab", REG_DWORD, "\x02\0\0\0"s), ERROR_SUCCESS);
    EXPECT_NE(ReadText(UserReg()).find("\n\"tab\"=dword:00000002\n"), std::string::npos);

    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow"), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(UserReg()).find("Tarrow"), std::string::npos);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(UserReg().parent_path()), fs::directory_iterator()),
        1);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DamagedUserFileReadsEmptyAndIsReplacedByTheNextChange) {
    WriteText(UserReg(), "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Soft");
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Soft", &key), ERROR_FILE_NOT_FOUND);

    WriteText(UserReg(), "\0\xff garbage \x01\x02"s);
    Reload();
    EXPECT_TRUE(ValueNames(HKEY_CURRENT_USER).empty());
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_FILE_NOT_FOUND);
    const HKEY tarrow = Create("Software\\Corvane\\Tarrow");
    ASSERT_EQ(Set(tarrow, "tab", REG_DWORD, "\0\0\0\0"s), ERROR_SUCCESS);
    RegCloseKey(tarrow);

    Reload();
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow", &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "tab").data, "\0\0\0\0"s);
    RegCloseKey(key);
}

TEST_F(RegistryTest, UnwritableFileKeepsChangesInMemory) {
    // A file where the folder should be: nothing can be written.
    WriteText(m_folder.Path() / "blocked", "");
    SetRegistryFiles({(m_folder.Path() / "blocked" / "user.reg").string(), SystemReg().string()});
    const HKEY key = Create("Software");
    EXPECT_EQ(Set(key, "v", REG_SZ, "kept\0"s), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "v").data, "kept\0"s);
    RegCloseKey(key);
}

class MachineHiveTest : public RegistryTest {
protected:
    void SetUp() override {
        WriteText(SystemReg(), kSystemReg);
        Reload();
    }

    static constexpr const char* kSystemReg = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

[Software\\Bethesda Softworks\\Oblivion] 1700000000
#time=1d9c1b7e6a3c2f0
"Installed Path"="C:\\Games\\Oblivion\\"

[Software\\Wow6432Node\\Only32\\Sub] 1700000000
"Where"="32-bit view"

[Software\\Both] 1700000000
"Where"="64-bit view"

[Software\\Wow6432Node\\Both] 1700000000
"Where"="32-bit view"
)";
};

TEST_F(MachineHiveTest, IsReadOnly) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Bethesda Softworks\\Oblivion", &key),
              ERROR_SUCCESS);
    EXPECT_EQ(Set(key, "Installed Path", REG_SZ, "D:\\\0"s), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Set(HKEY_LOCAL_MACHINE, "new", REG_SZ, "x\0"s), ERROR_ACCESS_DENIED);
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyA(key, "New", &created), ERROR_ACCESS_DENIED);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Both"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Query(key, "Installed Path").data, "C:\\Games\\Oblivion\\\0"s);
    RegCloseKey(key);

    EXPECT_EQ(ReadText(SystemReg()), kSystemReg);
    EXPECT_EQ(
        std::distance(fs::directory_iterator(SystemReg().parent_path()), fs::directory_iterator()),
        1);
    EXPECT_FALSE(fs::exists(UserReg()));
}

TEST_F(MachineHiveTest, MissingKeysUnderSoftwareAreLookedUpInThe32BitView) {
    struct Case {
        HKEY from;
        const char* path;
        LONG status;
        const char* where;
    };
    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "software", &software), ERROR_SUCCESS);
    const std::vector<Case> cases = {
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Only32\\Sub", ERROR_SUCCESS, "32-bit view"},
        {HKEY_LOCAL_MACHINE, "Software\\Both", ERROR_SUCCESS, "64-bit view"},
        {software, "Only32\\Sub", ERROR_SUCCESS, "32-bit view"},
        {HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Wow6432Node\\Only32", ERROR_FILE_NOT_FOUND,
         nullptr},
        {HKEY_LOCAL_MACHINE, "Only32\\Sub", ERROR_FILE_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyA(c.from, c.path, &key), c.status);
        if (c.where != nullptr) {
            EXPECT_EQ(Query(key, "where").data, std::string(c.where) + '\0');
        }
        RegCloseKey(key);
    }

    // The current user's hive has no such view.
    const HKEY user = Create("Software\\Wow6432Node\\UserOnly");
    RegCloseKey(user);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\UserOnly", &key), ERROR_FILE_NOT_FOUND);
    RegCloseKey(software);
}

} // namespace
