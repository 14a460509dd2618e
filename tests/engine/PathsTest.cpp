/*
 * Checks the listing of model names in a folder, the folder test and the joining of paths.
 * ListNifFiles appends sorted names to the caller's vector and returns false, with the vector
 * unchanged, when it finds none.
 */
#include "Paths.h"

#include "NifFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

using fixture::CTempFolder;

namespace {

TEST(NifFolderTest, ListsNifEntriesOfAnyCaseInByteOrder) {
    CTempFolder folder;
    for (const std::string name : {"y.Nif", "x.NIF", "a.nif", ".nif", "\xC3\xA9.nif", "B.nif",
                                   "_.nif", "x.nif.bak", "xnif", "nif", "b.txt", "a.ni"}) {
        folder.Write(name, "model");
    }
    // A folder whose name ends in ".nif" is listed like a file, while the contents of sub-folders
    // are not.
    ASSERT_EQ(::mkdir(folder.File("d.nif").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0755), 0);
    folder.Write("sub/inner.nif", "model");

    std::vector<std::string> names = {"listed before"};
    ASSERT_TRUE(ListNifFiles(folder.Path(), names));
    // Order is by unsigned byte: "." (0x2E), "B" (0x42), "_" (0x5F), "a" (0x61), and 0xC3 last.
    EXPECT_EQ(names, (std::vector<std::string>{"listed before", ".nif", "B.nif", "_.nif", "a.nif",
                                               "d.nif", "x.NIF", "y.Nif", "\xC3\xA9.nif"}));
}

TEST(NifFolderTest, NothingToListIsFalse) {
    CTempFolder folder;
    CTempFolder other;
    other.Write("model.nif.txt", "not a model");
    ASSERT_EQ(::mkdir(other.File("sub").c_str(), 0755), 0);
    // Models in a sub-folder are not listed.
    other.Write("sub/inner.nif", "model");
    // An empty folder, one without models, a missing one and a plain file all give the same
    // answer.
    for (const std::string& path : {folder.Path().string(), other.Path().string(),
                                    folder.File("missing"), other.File("model.nif.txt")}) {
        SCOPED_TRACE(path);
        std::vector<std::string> names = {"kept"};
        EXPECT_FALSE(ListNifFiles(path, names));
        EXPECT_EQ(names, std::vector<std::string>{"kept"});
    }
}

TEST(NifFolderTest, FoldersAndPaths) {
    CTempFolder folder;
    folder.Write("file.nif", "model");
    EXPECT_TRUE(IsDirectory(folder.Path()));
    EXPECT_FALSE(IsDirectory(folder.File("file.nif")));
    EXPECT_FALSE(IsDirectory(folder.File("missing")));

    EXPECT_EQ(JoinPath("models", "a.nif"), "models/a.nif");
    // The separator is added even after a trailing slash.
    EXPECT_EQ(JoinPath("/data/models/", "a.nif"), "/data/models//a.nif");
}

} // namespace
