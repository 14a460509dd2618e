/*
 * Exercises the registry calls end to end: keys and values are changed through handles, written to
 * user.reg, dropped from memory and read back. The fixture keeps both files in a temporary folder,
 * and Reload separates what was really written from what was merely held in memory. Changes wait
 * until the last open handle closes, the files are set anew or the program ends, so the order of
 * closing matters in many tests. Later tests cover damaged, foreign and unopenable files, and the
 * machine hive, which is read but never written.
 */
#include "Registry.h"
#include "FolderWatch.h"
#include "RegKey.h"
#include "TempFolder.h"
#include "Unprivileged.h"
#include "Utf16.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace reg;
using namespace std::string_literals;

namespace {

constexpr const char* kSettings = "Software\\Corvane\\Tarrow";

// What Query hands back: the status of its last call, the type, and the bytes of the value. The
// data stays empty when asking for the size already fails.
struct Read {
    LONG status = -1;
    DWORD type = 0;
    std::string data;
};

class RegistryTest : public testing::Test {
protected:
    void SetUp() override { Reload(); }
    // Runs before m_folder is destroyed, so a change still pending behind an open handle is not
    // written after the test's folder is gone.
    void TearDown() override { SetRegistryFiles({}); }

    // Drops everything held in memory: the next call reads the files again.
    void Reload() { SetRegistryFiles({UserReg().string(), SystemReg().string()}); }

    fs::path UserReg() const { return m_folder.Path() / "config" / "varnhold" / "user.reg"; }
    fs::path SystemReg() const { return m_folder.Path() / "pfx" / "system.reg"; }

    // The caller owns the handle; while it is open, closing other keys writes nothing. ASSERT
    // cannot be used in a function that returns a value, so a failure is recorded and null
    // returned.
    static HKEY Create(const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS) << path;
        return key;
    }

    // The size is that of the string, so a text needs its terminating zero in the data, as in
    // "x\0"s; a plain literal would also be cut at its first zero.
    static LONG Set(HKEY key, const char* name, DWORD type, const std::string& data) {
        return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                              static_cast<DWORD>(data.size()));
    }

    // Asks for the size first, then reads into a buffer of exactly that size.
    static Read Query(HKEY key, const char* name) {
        Read read;
        DWORD size = 0;
        // A null buffer with a size pointer asks for the size and type without copying.
        read.status = RegQueryValueExA(key, name, nullptr, &read.type, nullptr, &size);
        if (read.status == ERROR_SUCCESS) {
            read.data.resize(size);
            read.status = RegQueryValueExA(key, name, nullptr, &read.type,
                                           reinterpret_cast<BYTE*>(read.data.data()), &size);
            read.data.resize(size);
        }
        return read;
    }

    // What the main window does at every Start and close: the pages' values, the rule list
    // written anew, the window's own values, all through one open settings key.
    static void SaveLikeTheMainWindow(int run = 0) {
        // Held open until the end, so neither the deletion nor the close of the rule list below
        // causes a write of its own.
        const HKEY key = Create(kSettings);
        for (const char* name : {"src_dir", "dst_dir", "prfx", "srcfile", "dstfile"}) {
            EXPECT_EQ(Set(key, name, REG_SZ, "C:\\Data\\" + std::to_string(run) + '\0'),
                      ERROR_SUCCESS);
        }
        for (const char* name : {"ask_overwrite", "ask_backup", "ask_start", "only_modified"}) {
            // Four bytes, lowest first: the number 1.
            EXPECT_EQ(Set(key, name, REG_DWORD, "\x01\0\0\0"s), ERROR_SUCCESS);
        }
        // The result is not checked: on a first save there is no rule list yet and the call
        // reports ERROR_FILE_NOT_FOUND.
        RegDeleteKeyA(key, "patterns");
        HKEY patterns = nullptr;
        ASSERT_EQ(RegCreateKeyA(key, "patterns", &patterns), ERROR_SUCCESS);
        for (const char* name : {"0", "1", "2"}) {
            EXPECT_EQ(Set(patterns, name, REG_BINARY, "\x01\0\0\0a\0b\0"s), ERROR_SUCCESS);
        }
        EXPECT_EQ(RegCloseKey(patterns), ERROR_SUCCESS);
        EXPECT_EQ(Set(key, "dlg_rc", REG_BINARY, std::string(16, '\x01')), ERROR_SUCCESS);
        EXPECT_EQ(Set(key, "tab", REG_DWORD, "\x01\0\0\0"s), ERROR_SUCCESS);
        // The last handle closes here, and the whole save reaches the file in one write.
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }

    static std::vector<std::string> ValueNames(HKEY key) {
        std::vector<std::string> names;
        char name[260];
        DWORD nameSize = sizeof name;
        // The call overwrites nameSize with the length of the name, so it is set back to the full
        // buffer before the next one. The loop ends at any status but success, so a name that does
        // not fit in 260 bytes with its zero would end the list early.
        for (DWORD i = 0; RegEnumValueA(key, i, name, &nameSize, nullptr, nullptr, nullptr,
                                        nullptr) == ERROR_SUCCESS;
             ++i, nameSize = sizeof name) {
            names.emplace_back(name, nameSize);
        }
        return names;
    }

    static std::vector<std::string> Entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives no fixed order; sorted names can be compared with a list.
        std::sort(names.begin(), names.end());
        return names;
    }

    CTempFolder m_folder;
};

TEST_F(RegistryTest, ValuesSurviveTheFileWithTypeSizeAndBytes) {
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    };
    // The bytes must come back exactly as stored, whether or not they suit the type. "empty" is
    // one zero byte, "nothing" no bytes at all, and "unterminated" must not gain a zero. The value
    // with the empty name is the key's default value, and a type number without a name of its own
    // is kept too.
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
    // Closing the last handle writes the file; Reload then makes sure the values below come from
    // it and not from memory.
    RegCloseKey(key);
    Reload();

    HKEY reread = nullptr;
    // Spelled in another case than at creation: the lookup after loading ignores case as well.
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "software\\CORVANE\\tarrow", &reread), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = Query(reread, c.name);
        EXPECT_EQ(read.status, ERROR_SUCCESS);
        EXPECT_EQ(read.type, c.type);
        EXPECT_EQ(read.data, c.data);
    }
    // A null name means the default value, the same one that was stored under "".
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
    // "textures" has 8 characters; the backslash and the terminating zero make 10.
    EXPECT_EQ(size, 10u);

    BYTE buffer[16] = {};
    // One byte short. The call must still report the type and the 10 bytes needed, so that a
    // caller can enlarge its buffer and ask again.
    size = 9;
    type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "prfx", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(type, REG_SZ);

    size = 10;
    EXPECT_EQ(RegQueryValueExA(key, "prfx", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), "textures\\\0"s);

    // Neither buffer nor size is needed to learn whether a value exists and of what type it is. A
    // buffer without a size is refused, since its length is unknown.
    EXPECT_EQ(RegQueryValueExA(key, "prfx", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExA(key, "prfx", nullptr, &type, buffer, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Query(key, "missing").status, ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrderAcrossRewrites) {
    const HKEY key = Create("Software\\Corvane\\Tarrow\\patterns");
    // Neither the order of the numbers nor that of the texts, so sorting anywhere on the way would
    // show.
    for (const char* name : {"2", "0", "10", "1"}) {
        ASSERT_EQ(Set(key, name, REG_BINARY, "\x01\0\0\0a\0b\0"s), ERROR_SUCCESS);
    }
    // Changes type and data but not the place: "0" stays at index 1, also after the file is read
    // again.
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
    // On success the length comes back without the zero: 1 for "0".
    EXPECT_EQ(nameSize, 1u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "changed\0"s);

    nameSize = sizeof name;
    // "changed" and its zero take 8 bytes, one more than offered.
    size = 7;
    EXPECT_EQ(RegEnumValueA(reread, 0, name, &nameSize, nullptr, &type, data, &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    // Index 2 is "10": two characters and the zero need 3 bytes, so 2 are too few although the
    // characters alone would fit.
    nameSize = 2;
    size = sizeof data;
    EXPECT_EQ(RegEnumValueA(reread, 2, name, &nameSize, nullptr, &type, data, &size),
              ERROR_MORE_DATA);
    nameSize = sizeof name;
    // Four values have the indexes 0 to 3; 4 is the first one past the end.
    EXPECT_EQ(RegEnumValueA(reread, 4, name, &nameSize, nullptr, &type, data, &size),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(reread);
}

TEST_F(RegistryTest, KeysAreCreatedOpenedAndDeleted) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Corvane", &key), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the caller's handle as it was, here null.
    EXPECT_EQ(key, nullptr);

    const HKEY tarrow = Create("Software\\Corvane\\Tarrow");
    const HKEY patterns = Create("Software\\Corvane\\Tarrow\\patterns");
    ASSERT_EQ(Set(patterns, "0", REG_BINARY, "old"s), ERROR_SUCCESS);
    RegCloseKey(patterns);
    // This handle is never closed, so none of the closes below writes the file. The Reload further
    // down does, and it also ends the handle.
    Create("Software\\Corvane\\Tarrow\\empty");

    // The save of the rule list: delete, create anew, write the rows.
    ASSERT_EQ(RegDeleteKeyA(tarrow, "PATTERNS"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(tarrow, "patterns"), ERROR_FILE_NOT_FOUND);
    HKEY fresh = nullptr;
    ASSERT_EQ(RegCreateKeyA(tarrow, "patterns", &fresh), ERROR_SUCCESS);
    // The value "0" went with the deleted key; the new one does not inherit it.
    EXPECT_TRUE(ValueNames(fresh).empty());
    ASSERT_EQ(Set(fresh, "1", REG_BINARY, "new"s), ERROR_SUCCESS);
    RegCloseKey(fresh);

    HKEY software = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software", &software), ERROR_SUCCESS);
    // Tarrow still has the subkeys "patterns" and "empty", and a key with subkeys is not deleted.
    // An empty path would mean the opened key itself and is refused.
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
    // A key without values or subkeys must be written too, or it would be lost here.
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow\\empty", &reread),
              ERROR_SUCCESS);
    RegCloseKey(reread);
}

TEST_F(RegistryTest, HandlesOfDeletedKeysAndClosedHandlesFail) {
    const HKEY doomed = Create("Software\\Corvane\\Tarrow\\patterns");
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow\\patterns"),
              ERROR_SUCCESS);
    // The handle is still open but its key is gone, which is a different error from a handle that
    // was closed. It can, and must, still be closed once.
    EXPECT_EQ(Set(doomed, "0", REG_BINARY, "x"s), ERROR_KEY_DELETED);
    EXPECT_EQ(Query(doomed, "0").status, ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(doomed), ERROR_SUCCESS);

    EXPECT_EQ(RegCloseKey(doomed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(Set(doomed, "0", REG_BINARY, "x"s), ERROR_INVALID_HANDLE);
    // A predefined handle is not used up by closing it; the call succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);

    // Setting the files anew ends the handles that are open, so this one is invalid afterwards.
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
    // The file holds no deeper key: this one would not read back.
    std::string deepest = "k";
    // Starts with one part and adds kMaxKeyDepth - 1 more, which gives the deepest key allowed.
    for (size_t depth = 1; depth < kMaxKeyDepth; ++depth) {
        deepest += "\\k";
    }
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, deepest.c_str(), &key), ERROR_SUCCESS);
    // The depth counts from the root of the hive and not from the handle: a single part is already
    // too much below a key at the limit, just as the full path is.
    EXPECT_EQ(RegCreateKeyA(key, "deeper", &key), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, (deepest + "\\deeper").c_str(), &key),
              ERROR_INVALID_PARAMETER);
    // One byte is announced but no address given. With a size of 0 the null pointer is fine and
    // stores an empty value.
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_BINARY, nullptr, 1),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "v").data, "");
    EXPECT_EQ(
        RegEnumValueA(HKEY_CURRENT_USER, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ASaveIsOneWriteWhenTheSettingsKeyCloses) {
    // The folder has to exist before it can be watched.
    fs::create_directories(UserReg().parent_path());
    CFolderWatch watch(UserReg().parent_path());
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const HKEY key = Create(kSettings);
        HKEY patterns = nullptr;
        ASSERT_EQ(RegCreateKeyA(key, "patterns", &patterns), ERROR_SUCCESS);
        ASSERT_EQ(Set(patterns, "0", REG_BINARY, "x"s), ERROR_SUCCESS);
        // A subkey closed while the settings key is open writes nothing yet.
        ASSERT_EQ(RegCloseKey(patterns), ERROR_SUCCESS);
        // The counter reports what has happened since it was last asked: the close below brings 1,
        // and the next save brings 1 again, not 2.
        EXPECT_EQ(watch.Replacements("user.reg"), 0);
        ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        EXPECT_EQ(watch.Replacements("user.reg"), 1);

        SaveLikeTheMainWindow(run);
        EXPECT_EQ(watch.Replacements("user.reg"), 1);
        const std::string text = ReadText(UserReg());
        // The file doubles each backslash: in run 2 the text C:\Data\2 stands there as
        // "C:\\Data\\2".
        EXPECT_NE(text.find("\n\"srcfile\"=\"C:\\\\Data\\\\" + std::to_string(run) + "\"\n"),
                  std::string::npos)
            << text;
        // "0" directly follows the key's line, so the list was written anew and no older row
        // stands before it.
        EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Corvane\\Tarrow\\patterns]\n\"0\"="),
                  std::string::npos)
            << text;
        // No temporary file of the write may stay behind.
        EXPECT_EQ(Entries(UserReg().parent_path()), std::vector<std::string>{"user.reg"});
    }

    // Loading changes nothing, so it writes nothing.
    const HKEY key = Create(kSettings);
    EXPECT_EQ(Query(key, "tab").data, "\x01\0\0\0"s);
    HKEY patterns = nullptr;
    // For a key that exists, creating is just opening. Nothing is marked as changed, and the
    // closes below write nothing.
    ASSERT_EQ(RegCreateKeyA(key, "patterns", &patterns), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(patterns), (std::vector<std::string>{"0", "1", "2"}));
    RegCloseKey(patterns);
    RegCloseKey(key);
    EXPECT_TRUE(watch.Take().empty());
}

TEST_F(RegistryTest, ChangesNotFollowedByACloseStillReachTheFile) {
    struct Case {
        const char* what;
        void (*change)(); // leaves "v" set, written or not
        int writesBefore; // writes the change itself makes
        void (*finish)(); // what brings the rest to the file
    };
    // With no other key open, a change through the predefined handle is written at once. As soon
    // as any key is open it waits, and closing one of two handles does not release it; setting the
    // same files again does.
    const std::vector<Case> cases = {
        {"through the predefined handle, none open",
         [] { Set(HKEY_CURRENT_USER, "v", REG_SZ, "x\0"s); }, 1,
         [] { EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS); }},
        {"through the predefined handle, a key open",
         [] {
             Create(kSettings);
             Set(HKEY_CURRENT_USER, "v", REG_SZ, "x\0"s);
         },
         0, [] { SetRegistryFiles(GetRegistryFiles()); }},
        {"handle left open, files set anew", [] { Set(Create(kSettings), "v", REG_SZ, "x\0"s); }, 0,
         [] { SetRegistryFiles(GetRegistryFiles()); }},
        {"one of two handles closed",
         [] {
             const HKEY first = Create(kSettings);
             Set(Create(kSettings), "v", REG_SZ, "x\0"s);
             RegCloseKey(first);
         },
         0, [] { SetRegistryFiles(GetRegistryFiles()); }},
    };
    fs::create_directories(UserReg().parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before Reload, so the case starts with an empty hive and "v" is a real change,
        // not a value left by the case before.
        fs::remove(UserReg());
        Reload();
        CFolderWatch watch(UserReg().parent_path());
        c.change();
        EXPECT_EQ(watch.Replacements("user.reg"), c.writesBefore);
        c.finish();
        // One write in total, either during the change or at the finish. In the first case the
        // finish has nothing left to write.
        EXPECT_EQ(watch.Replacements("user.reg"), c.writesBefore == 0 ? 1 : 0);
        EXPECT_NE(ReadText(UserReg()).find("\n\"v\"=\"x\"\n"), std::string::npos);
    }
}

TEST_F(RegistryTest, ChangesLeftOpenReachTheFileWhenTheProgramEnds) {
    // The body runs in a child process that ends with its handle still open. std::exit still runs
    // exit handlers and the destructors of static objects, which leaves time for a last write. The
    // parent has not touched the hive yet, so what it reads afterwards comes from the child's
    // file.
    EXPECT_EXIT(
        {
            Set(Create(kSettings), "tab", REG_DWORD, "\x01\0\0\0"s);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kSettings, &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "tab").data, "\x01\0\0\0"s);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AFailedWriteKeepsTheChangeAndTheFileCatchesUp) {
    // A file where the folder should be: nothing can be written.
    const fs::path blocker = m_folder.Path() / "blocked";
    WriteText(blocker, "");
    // Its parent is a plain file, so neither a folder nor a file can be made under that path.
    const fs::path file = blocker / "user.reg";
    SetRegistryFiles({file.string(), SystemReg().string()});
    HKEY key = Create(kSettings);
    // Set and close succeed although nothing reaches the disk: the failure of the write is not
    // passed on to the caller, and the change stays in memory.
    EXPECT_EQ(Set(key, "first", REG_SZ, "kept\0"s), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(blocker), "");

    // With the blocker gone the next write can make the folder. "first" is still in memory and
    // goes to the file together with "second".
    fs::remove(blocker);
    key = Create(kSettings);
    EXPECT_EQ(Query(key, "first").data, "kept\0"s);
    EXPECT_EQ(Set(key, "second", REG_SZ, "also\0"s), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // The files are set anew to drop the memory, so both names below are read from the file.
    SetRegistryFiles({file.string(), SystemReg().string()});
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kSettings, &key), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"first", "second"}));
    RegCloseKey(key);
}

TEST_F(RegistryTest, ForeignButReadableFilesAreKeptAndRewrittenInOurForm) {
    // The same key and value in three forms: with a byte-order mark, in 16-bit characters and
    // under the older header. All three end their lines with a carriage return and a line feed.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"UTF-8 byte-order mark", "\xef\xbb\xbfWindows Registry Editor Version 5.00\r\n\r\n"
                                  "[HKEY_CURRENT_USER\\Software\\Corvane\\Tarrow]\r\n"
                                  "\"src_dir\"=\"C:\\\\Data\"\r\n"},
        {"UTF-16LE", Utf16LeFile(u"Windows Registry Editor Version 5.00\r\n\r\n"
                                 u"[HKEY_CURRENT_USER\\Software\\Corvane\\Tarrow]\r\n"
                                 u"\"src_dir\"=\"C:\\\\Data\"\r\n")},
        {"REGEDIT4", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Corvane\\Tarrow]\r\n"
                     "\"src_dir\"=\"C:\\\\Data\"\r\n"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        WriteText(UserReg(), bytes);
        Reload();
        SaveLikeTheMainWindow(0);
        Reload();
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kSettings, &key), ERROR_SUCCESS);
        EXPECT_EQ(ValueNames(key).front(), "src_dir");
        // A backslash, the digit 0 and the terminating zero: run 0 of the save has replaced the
        // C:\Data the file came with.
        EXPECT_EQ(Query(key, "src_dir").data, "C:\\Data\\0\0"s);
        RegCloseKey(key);
        // The file now starts right with the header and has plain line feeds, whatever its form
        // was before.
        EXPECT_TRUE(ReadText(UserReg()).starts_with("Windows Registry Editor Version 5.00\n"));
        // No .bad file appears: a form that can be read is no damage.
        EXPECT_EQ(Entries(UserReg().parent_path()), std::vector<std::string>{"user.reg"});
    }
}

TEST_F(RegistryTest, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite) {
    const std::string good = "Windows Registry Editor Version 5.00\n\n"
                             "[HKEY_CURRENT_USER\\Software\\Corvane\\Tarrow]\n"
                             "\"kept\"=\"textures\\\\\"\n";
    struct Case {
        const char* what;
        std::string bytes;
        bool keepsKept;      // the readable part of the file reaches the new one
        std::string earlier; // a .bad file from before; empty: none
    };
    // A damaged header makes the whole file unreadable: substr(37) skips the 36 characters and
    // line feed of the proper one, and the sound key after it is still not taken over. A damaged
    // line costs less: "kept" before it survives, but the file is set aside all the same.
    const std::vector<Case> cases = {
        {"binary garbage", "\0\xff garbage \x01\x02\n"s, false, ""},
        {"damaged header", "Windows Registry Edit\xc3or Version 5.00\n" + good.substr(37), false,
         ""},
        {"UTF-16 the other way round", "\xfe\xff\0W\0i\0n"s, false, ""},
        {"a damaged line", good + "\"src_dir\"=\"C:\\Data\n\"tab\"=dword:1\n", true, ""},
        {"an earlier .bad file", "\x01\x02\x03"s, false, "from the last time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(UserReg().parent_path());
        WriteText(UserReg(), c.bytes);
        const fs::path earlier = UserReg().string() + ".bad";
        // An existing .bad file is not overwritten; the next copy gets the name .bad.1.
        const fs::path kept = c.earlier.empty() ? earlier : fs::path(UserReg().string() + ".bad.1");
        if (!c.earlier.empty()) {
            WriteText(earlier, c.earlier);
        }
        Reload();

        // Reading alone leaves the file as it is.
        HKEY key = nullptr;
        // Opening fails in the cases where nothing could be read, so the result just decides
        // whether there is a handle to close.
        if (RegOpenKeyA(HKEY_CURRENT_USER, kSettings, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
        }
        EXPECT_EQ(ReadText(UserReg()), c.bytes);
        EXPECT_FALSE(fs::exists(kept));

        // The first write puts the old bytes aside, unchanged, before user.reg is replaced.
        SaveLikeTheMainWindow(0);
        EXPECT_EQ(ReadText(kept), c.bytes);
        if (!c.earlier.empty()) {
            EXPECT_EQ(ReadText(earlier), c.earlier);
        }
        SaveLikeTheMainWindow(1);
        // The second save makes no further copy: there are user.reg and its .bad, plus the earlier
        // .bad in the last case.
        EXPECT_EQ(Entries(UserReg().parent_path()).size(), c.earlier.empty() ? 2u : 3u);

        Reload();
        ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kSettings, &key), ERROR_SUCCESS);
        EXPECT_EQ(Query(key, "tab").data, "\x01\0\0\0"s);
        EXPECT_EQ(Query(key, "kept").status, c.keepsKept ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
        RegCloseKey(key);
        EXPECT_EQ(ReadText(kept), c.bytes);
    }
}

TEST_F(RegistryTest, AKeyNestedDeeperThanAnyHiveIsDamageKeptAside) {
    std::string deep = "[HKEY_CURRENT_USER";
    for (int depth = 0; depth < 50'000; ++depth) {
        deep += "\\k";
    }
    // The settings key stands before the deep one, so its value must survive the damage that
    // follows it.
    const std::string bytes = "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_CURRENT_USER\\Software\\Corvane\\Tarrow]\n"
                              "\"kept\"=\"textures\\\\\"\n\n" +
                              deep + "]\n\"v\"=dword:00000001\n";
    WriteText(UserReg(), bytes);
    Reload();
    SaveLikeTheMainWindow(0);

    // The file set aside is complete, with the part that could be read as well as the part that
    // could not.
    EXPECT_EQ(ReadText(UserReg().string() + ".bad"), bytes);
    // Written as the settings alone, not once per level of the deep key.
    EXPECT_LT(fs::file_size(UserReg()), 4096u);
    Reload();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kSettings, &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "kept").data, "textures\\\0"s);
    EXPECT_EQ(Query(key, "tab").data, "\x01\0\0\0"s);
    RegCloseKey(key);
    // The path is refused as a whole, not cut at the limit, so not even its first level exists.
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "k", &key), ERROR_FILE_NOT_FOUND);
}

// A file there that cannot be opened keeps the hive in memory: the window works, the file
// and its folder stay exactly as they were.
TEST_F(RegistryTest, AFileThatCannotBeOpenedIsNeverTouched) {
    struct Case {
        const char* what;
        void (*make)(const fs::path& file);
    };
    // A pipe without a writer would hold a plain blocking open for ever, so the test ending at all
    // is part of the check. Opening the link leads back to itself and fails, though its name is
    // there in the folder.
    const std::vector<Case> cases = {
        {"a folder in its place", [](const fs::path& file) { WriteText(file / "inside", "x"); }},
        {"a pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a link to itself", [](const fs::path& file) { fs::create_symlink("user.reg", file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(UserReg().parent_path());
        fs::create_directories(UserReg().parent_path());
        // Made before Reload, so the hive meets it at its first read, and before the watch, so its
        // making does not count as a change.
        c.make(UserReg());
        Reload();
        CFolderWatch watch(UserReg().parent_path());

        SaveLikeTheMainWindow(0);
        const HKEY key = Create(kSettings);
        // The saved value is answered from memory; the second save below must work on that same
        // hive.
        EXPECT_EQ(Query(key, "tab").data, "\x01\0\0\0"s);
        RegCloseKey(key);
        SaveLikeTheMainWindow(1);
        Reload();

        EXPECT_TRUE(watch.Take().empty());
        EXPECT_EQ(Entries(UserReg().parent_path()), std::vector<std::string>{"user.reg"});
        HKEY reread = nullptr;
        // What the window saved lived in memory alone and is gone after Reload.
        EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kSettings, &reread), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(ReadText(UserReg() / "inside"), "");
}

TEST_F(RegistryTest, AFileWithoutReadPermissionIsNeverTouched) {
    const std::string original = "Windows Registry Editor Version 5.00\n\n"
                                 "[HKEY_CURRENT_USER\\Software\\Corvane\\Tarrow]\n"
                                 "\"prfx\"=\"textures\\\\\"\n";
    WriteText(UserReg(), original);
    // Writable but not readable, in a folder that may be written: only the rule of the hive
    // keeps the file from being replaced.
    fs::permissions(UserReg(), fs::perms::owner_write | fs::perms::others_write);
    // The other user has to pass through these folders to reach the file, which takes the execute
    // permission on each of them.
    fs::permissions(m_folder.Path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(UserReg().parent_path().parent_path(),
                    fs::perms::owner_all | fs::perms::others_exec);
    // Replacing a file by renaming needs write permission for its folder, not for the file, so
    // here a replacement would succeed.
    fs::permissions(UserReg().parent_path(), fs::perms::all);
    CFolderWatch watch(UserReg().parent_path());
    // The permission bits do not hold back a privileged user such as root, so the save has to run
    // without those rights.
    ExpectAsUnprivileged([] {
        SaveLikeTheMainWindow();
        const HKEY key = Create(kSettings);
        EXPECT_EQ(Query(key, "tab").data, "\x01\0\0\0"s);
        RegCloseKey(key);
    });
    EXPECT_TRUE(watch.Take().empty());
    // The owner gets read permission back so that the test itself can compare the bytes.
    fs::permissions(UserReg(), fs::perms::owner_read);
    EXPECT_EQ(ReadText(UserReg()), original);
    EXPECT_EQ(Entries(UserReg().parent_path()), std::vector<std::string>{"user.reg"});
}

TEST_F(RegistryTest, LongValuesAndNamesAreWrittenAndReadWhole) {
    // With its zero the text takes 4096 bytes.
    std::string path(4095, 'p');
    path += '\0';
    std::string record;
    // 1,048,576 bytes. Steps of 7 pass through all 256 byte values before they repeat, so a byte
    // that is lost or altered on the way through the file shows up.
    for (int i = 0; i < 1 << 20; ++i) {
        record += static_cast<char>(i * 7);
    }
    const std::string longName(5000, 'n');
    const std::string keyName = std::string(kSettings) + '\\' + std::string(300, 'k');
    HKEY key = Create(keyName.c_str());
    ASSERT_EQ(Set(key, "srcfile", REG_SZ, path), ERROR_SUCCESS);
    ASSERT_EQ(Set(key, "record", REG_BINARY, record), ERROR_SUCCESS);
    ASSERT_EQ(Set(key, longName.c_str(), REG_SZ, "v\0"s), ERROR_SUCCESS);
    RegCloseKey(key);
    Reload();

    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, keyName.c_str(), &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "srcfile").data, path);
    EXPECT_EQ(Query(key, "record").data, record);
    EXPECT_EQ(Query(key, longName.c_str()).data, "v\0"s);

    // The buffers the pages use are too small: the size needed comes back.
    BYTE data[260];
    DWORD size = sizeof data;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "srcfile", nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4096u);
    EXPECT_EQ(type, REG_SZ);
    struct Enum {
        DWORD index;
        DWORD nameSize; // needed, zero included, when the name does not fit; else as given
        DWORD size;
        DWORD type;
    };
    // In the first two cases the name fits and the data does not, so nameSize stays 260 as given.
    // In the third the 2 bytes of data would fit, but the name needs 5000 characters and its zero.
    const std::vector<Enum> cases = {
        {0, 260, 4096, REG_SZ},
        {1, 260, 1 << 20, REG_BINARY},
        {2, 5001, 2, REG_SZ},
    };
    for (const Enum& c : cases) {
        SCOPED_TRACE(c.index);
        char name[260];
        DWORD nameSize = sizeof name;
        size = sizeof data;
        type = 0;
        EXPECT_EQ(RegEnumValueA(key, c.index, name, &nameSize, nullptr, &type, data, &size),
                  ERROR_MORE_DATA);
        EXPECT_EQ(nameSize, c.nameSize);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(type, c.type);

        std::string bigName(c.nameSize, '\0');
        std::string bigData(c.size, '\0');
        // Both buffers now have exactly the sizes the failed call asked for, size still holding
        // its answer; that must be enough.
        nameSize = c.nameSize;
        EXPECT_EQ(RegEnumValueA(key, c.index, bigName.data(), &nameSize, nullptr, &type,
                                reinterpret_cast<BYTE*>(bigData.data()), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(bigData, c.index == 0 ? path : c.index == 1 ? record : "v\0"s);
        EXPECT_EQ(bigName.substr(0, nameSize), c.index == 0   ? "srcfile"
                                               : c.index == 1 ? "record"
                                                              : longName);
    }
    RegCloseKey(key);
}

// Replaces the base SetUp rather than calling it: the system file has to be there before Reload,
// which does the rest of that work. TearDown is inherited.
class MachineHiveTest : public RegistryTest {
protected:
    void SetUp() override {
        WriteText(SystemReg(), kSystemReg);
        Reload();
    }

    // One key exists just below Wow6432Node and another in both places with different texts, so
    // the value "Where" tells which of the two a lookup reached.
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
    // Creating a key that exists merely opens it, so it is allowed here; a key that would have to
    // be made is refused below.
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Bethesda Softworks\\Oblivion", &key),
              ERROR_SUCCESS);
    EXPECT_EQ(Set(key, "Installed Path", REG_SZ, "D:\\\0"s), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Set(HKEY_LOCAL_MACHINE, "new", REG_SZ, "x\0"s), ERROR_ACCESS_DENIED);
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyA(key, "New", &created), ERROR_ACCESS_DENIED);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Both"), ERROR_ACCESS_DENIED);
    // The refused change must not have reached the memory either.
    EXPECT_EQ(Query(key, "Installed Path").data, "C:\\Games\\Oblivion\\\0"s);
    RegCloseKey(key);

    EXPECT_EQ(ReadText(SystemReg()), kSystemReg);
    // One entry means system.reg alone, without a temporary or .bad file beside it.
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
    // "SOFTWARE\Only32\Sub" is missing as given and is found as Software\Wow6432Node\Only32\Sub,
    // also when the search starts at an open Software handle. "Both" exists as given, so the
    // 32-bit key is not consulted. Outside Software there is no second lookup.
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
            // Asked for as "where" while the file says "Where": value names ignore case in this
            // hive too.
            EXPECT_EQ(Query(key, "where").data, std::string(c.where) + '\0');
        }
        // Where the open fails the key is still null; the result of this close is not checked.
        RegCloseKey(key);
    }

    // The current user's hive has no such view.
    const HKEY user = Create("Software\\Wow6432Node\\UserOnly");
    RegCloseKey(user);
    HKEY key = nullptr;
    // Present below Wow6432Node but not found without it, unlike in the machine hive.
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\UserOnly", &key), ERROR_FILE_NOT_FOUND);
    RegCloseKey(software);
}

} // namespace
