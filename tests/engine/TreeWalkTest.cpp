#include "TreeWalk.h"

#include "Paths.h"

#include "TempFolder.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Paths(const CPathList& list) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < list.Size(); ++i) {
        paths.emplace_back(list[i]);
    }
    return paths;
}

// Names whose bytes lie around '/' (0x2F), so that a folder's paths fall between its
// siblings' files: "a.b" < "a/x" < "a0", and a high byte after them all.
const std::vector<std::string> kNames = {"a",  "a.b", "a-", "a0", "A",       "_",
                                         "a~", "ab",  "b",  "b.", "\xC3\xA9"};

// A tree where each of those names is a folder holding each of them as a file and as a
// folder holding files again, with a file of each name beside them at the root.
void BuildTree(const CTempFolder& folder) {
    for (const std::string& top : kNames) {
        for (const std::string& name : kNames) {
            folder.Write(top + "/" + name + ".nif", "");
            for (const char* leaf : {"x.NIF", "y.dds"}) {
                folder.Write(top + "/" + name + "/" + leaf, "");
            }
        }
        folder.Write(top + ".dds", "");
    }
}

// The files under root in byte order, as the system lists them.
std::vector<std::string> Expected(const std::string& root, bool nifOnly) {
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = fs::relative(entry.path(), root).string();
        if (entry.is_regular_file() && (!nifOnly || HasNifExtension(path))) {
            paths.push_back(path);
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The files come in byte order of their whole paths, the same with any number of threads,
// after what the list held before.
TEST(TreeWalkTest, ListsInByteOrderOfThePathsWithAnyJobs) {
    const CTempFolder folder;
    BuildTree(folder);
    const std::vector<std::string> every = Expected(folder.Path(), false);
    const std::vector<std::string> models = Expected(folder.Path(), true);
    ASSERT_EQ(every.size(), kNames.size() * (kNames.size() * 3 + 1));
    for (const int jobs : {1, 3, 16}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        CPathList list;
        list.Append("before");
        Failure failure;
        ASSERT_EQ(ListFileTree(folder.Path(), nullptr, nullptr, list, failure, nullptr, jobs),
                  TreeListing::Listed);
        std::vector<std::string> expected = every;
        expected.insert(expected.begin(), "before");
        EXPECT_EQ(Paths(list), expected);
        std::vector<std::string> nifs;
        ASSERT_EQ(ListNifTree(folder.Path(), nullptr, nifs, failure, jobs), TreeListing::Listed);
        EXPECT_EQ(nifs, models);
    }
}

// Links below the root: one to a folder is neither entered nor listed, one to a file and one
// to nothing are listed; the skipped folder is not entered; a tree of folders only is Empty.
TEST(TreeWalkTest, LinksSkipAndEmptyTrees) {
    const CTempFolder folder;
    folder.Write("data/real/a.nif", "");
    folder.Write("data/out/b.nif", "");
    ASSERT_EQ(::symlink("real", folder.File("data/folder.nif").c_str()), 0);
    ASSERT_EQ(::symlink("real/a.nif", folder.File("data/file.nif").c_str()), 0);
    ASSERT_EQ(::symlink("nothing", folder.File("data/dangling.nif").c_str()), 0);
    FileIdentity out;
    ASSERT_TRUE(IdentifyFile(folder.File("data/out"), out));
    for (const int jobs : {1, 4}) {
        std::vector<std::string> paths;
        Failure failure;
        ASSERT_EQ(ListNifTree(folder.File("data"), &out, paths, failure, jobs),
                  TreeListing::Listed);
        EXPECT_EQ(paths, (std::vector<std::string>{"dangling.nif", "file.nif", "real/a.nif"}));
    }
    fs::create_directories(folder.File("empty/a/b"));
    CPathList list;
    Failure failure;
    EXPECT_EQ(ListFileTree(folder.File("empty"), nullptr, nullptr, list, failure, nullptr, 4),
              TreeListing::Empty);
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(ListFileTree(folder.File("absent"), nullptr, nullptr, list, failure, nullptr, 4),
              TreeListing::Unreadable);
    EXPECT_EQ(failure.Text(), folder.File("absent") + ": No such file or directory");
}

// Of several sub-folders that cannot be listed, the walk names the first in byte order,
// whichever thread met it; passed over, they are all noted in that order and the rest listed.
TEST(TreeWalkTest, SubFoldersThatCannotBeListed) {
    const CTempFolder folder;
    BuildTree(folder);
    for (const char* locked : {"b/a0", "a/a.b", "a-"}) {
        fs::permissions(folder.File(locked), fs::perms::none);
    }
    fs::permissions(folder.Path(), fs::perms::others_exec | fs::perms::others_read,
                    fs::perm_options::add);
    ExpectAsUnprivileged([&] {
        for (const int jobs : {1, 4}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs));
            CPathList list;
            Failure failure;
            EXPECT_EQ(ListFileTree(folder.Path(), nullptr, nullptr, list, failure, nullptr, jobs),
                      TreeListing::Unreadable);
            EXPECT_EQ(failure.Text(), folder.File("a-") + ": Permission denied");
            std::vector<Failure> passedOver;
            EXPECT_EQ(
                ListFileTree(folder.Path(), nullptr, nullptr, list, failure, &passedOver, jobs),
                TreeListing::Listed);
            ASSERT_EQ(passedOver.size(), 3u);
            EXPECT_EQ(passedOver[0].path, folder.File("a-"));
            EXPECT_EQ(passedOver[1].path, folder.File("a/a.b"));
            EXPECT_EQ(passedOver[2].path, folder.File("b/a0"));
            const std::vector<std::string> paths = Paths(list);
            EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
            EXPECT_EQ(std::count(paths.begin(), paths.end(), "a/a.b.nif"), 1);
            EXPECT_EQ(std::count(paths.begin(), paths.end(), "a/a.b/x.NIF"), 0);
            EXPECT_EQ(paths.size(), kNames.size() * (kNames.size() * 3 + 1) - 33 - 2 - 2);
        }
    });
    for (const char* locked : {"b/a0", "a/a.b", "a-"}) {
        fs::permissions(folder.File(locked), fs::perms::owner_all);
    }
}

} // namespace
