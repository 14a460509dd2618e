// Extraction never writes over anything at its destination, also what appears there while the
// file is unpacked and written: this program's linkat (the call that gives a new file its
// name) can be made to plant a file or a link at the destination just before it runs, or to
// fail as a full quota would.
#include "ArchiveExtract.h"

#include "FileIo.h"

#include "Ba2Writer.h"
#include "BsaWriter.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// What the next linkat does first.
enum class Plant { Nothing, File, Link, QuotaFull };
// One shot: the wrapper sets it back to Nothing as it reads it, so a test arms it anew for each
// call it wants disturbed. A value still set afterwards means that linkat was never reached.
Plant g_plant = Plant::Nothing;
std::string g_plantAt; // the path it plants
std::string g_linkTo;  // a planted link's target

} // namespace

// The linker's wrap option for linkat sends calls of it to __wrap_linkat and gives the real
// function this name. Both need C linkage, since the linker matches the plain names.
extern "C" int __real_linkat(int from, const char* fromPath, int to, const char* toPath, int flags);

extern "C" int __wrap_linkat(int from, const char* fromPath, int to, const char* toPath,
                             int flags) {
    // Disarmed before anything else happens, so that a second linkat in the same test goes through
    // undisturbed.
    switch (std::exchange(g_plant, Plant::Nothing)) {
    case Plant::Nothing:
        break;
    case Plant::File:
        WriteText(g_plantAt, "planted");
        break;
    case Plant::Link:
        // Where the link cannot be planted, the call fails with symlink's own errno, which the
        // tests can tell from the refusal of a name that exists.
        if (::symlink(g_linkTo.c_str(), g_plantAt.c_str()) != 0) {
            return -1;
        }
        break;
    case Plant::QuotaFull:
        // The real call is skipped, so no name is made, and the caller finds in errno the reason
        // that the test later expects as text.
        errno = EDQUOT;
        return -1;
    }
    // After a plant the real call still runs. Its new name is taken by then, and linkat does not
    // follow a link standing there, so it fails with EEXIST for a planted link as for a planted
    // file.
    return __real_linkat(from, fromPath, to, toPath, flags);
}

namespace {

using fixture::CLogRecorder;
using fixture::CTempFolder;

// 50 << 20 is 52,428,800 bytes. Being all zeros they pack into very little, so the archive in the
// temporary folder stays small.
const std::string kLarge(50 << 20, '\0');

class ArchiveExtractTest : public testing::Test {
protected:
    // The second name holds a real line feed between a and b, for the test of how names are shown
    // in the log.
    void SetUp() override {
        m_dir.Write("Meshes.bsa", bsa::Write({{"meshes\\large.nif", kLarge, true},
                                              {"meshes\\a\nb.nif", "odd name", false}})
                                      .Text());
    }
    // A test that ends before its linkat would otherwise leave its plant to go off in the next
    // one.
    void TearDown() override { g_plant = Plant::Nothing; }

    bool Extract(const std::string& name, const std::string& destination) {
        // Emptied first, so that a reason found afterwards comes from this extract and not from an
        // earlier one.
        m_failure = {};
        return ExtractArchivedFile(m_dir.File("Meshes.bsa"), name, m_dir.File(destination),
                                   &m_failure);
    }
    // Looks at the entry itself and not at what it points to, so a link whose target is missing
    // counts too.
    bool IsLink(const std::string& name) const {
        return std::filesystem::is_symlink(std::filesystem::symlink_status(m_dir.File(name)));
    }

    CTempFolder m_dir;
    Failure m_failure; // of the last extract
};

TEST_F(ArchiveExtractTest, WhatAppearsAtTheDestinationMeanwhileIsNeverWrittenOver) {
    for (const Plant plant : {Plant::File, Plant::Link}) {
        SCOPED_TRACE(plant == Plant::File ? "a file" : "a link");
        // Each round needs a name of its own: what the first one planted stays, and would have the
        // second refused before it came to linkat.
        const std::string destination = plant == Plant::File ? "out/file.nif" : "out/link.nif";
        m_dir.Write("victim", "victim");
        g_plant = plant;
        g_plantAt = m_dir.File(destination);
        g_linkTo = m_dir.File("victim");
        const CLogRecorder log;
        EXPECT_FALSE(Extract("meshes\\large.nif", destination));
        // A plant that was used up shows that the refusal came at the naming step, not from a look
        // at the destination beforehand.
        EXPECT_EQ(g_plant, Plant::Nothing) << "the file was never named";
        EXPECT_EQ(log.Text(), "Destination \"" + m_dir.File(destination) + "\" exists already!\n");
        EXPECT_EQ(m_failure.Text(),
                  m_dir.File(destination) + ": exists already; it is not overwritten");
        EXPECT_EQ(IsLink(destination), plant == Plant::Link);
        // Reading follows the planted link, so the victim's text is what is expected there.
        EXPECT_EQ(m_dir.Read(destination), plant == Plant::File ? "planted" : "victim");
        EXPECT_EQ(m_dir.Read("victim"), "victim");
    }
    // Nothing else was left in the folder, which holds what was planted and stays.
    EXPECT_EQ(m_dir.Names("out"), (std::vector<std::string>{"file.nif", "link.nif"}));
}

TEST_F(ArchiveExtractTest, AnExistingFileOrLinkIsRefusedBeforeAnythingIsUnpacked) {
    m_dir.Write("victim", "victim");
    m_dir.Write("file.nif", "kept");
    ASSERT_EQ(::symlink(m_dir.File("victim").c_str(), m_dir.File("link.nif").c_str()), 0);
    // A check that followed links would find nothing at this name and let the extract go on;
    // writing through the link would then create "absent", which the last line of the test looks
    // for.
    ASSERT_EQ(::symlink(m_dir.File("absent").c_str(), m_dir.File("dangling.nif").c_str()), 0);
    for (const char* destination : {"file.nif", "link.nif", "dangling.nif"}) {
        SCOPED_TRACE(destination);
        const CLogRecorder log;
        EXPECT_FALSE(Extract("MESHES/LARGE.NIF", destination));
        EXPECT_EQ(log.Text(), "Destination \"" + m_dir.File(destination) + "\" exists already!\n");
    }
    EXPECT_EQ(m_dir.Read("file.nif"), "kept");
    EXPECT_EQ(m_dir.Read("victim"), "victim");
    EXPECT_TRUE(IsLink("link.nif"));
    EXPECT_FALSE(m_dir.Exists("absent"));
}

TEST_F(ArchiveExtractTest, AFailedExtractRemovesTheFoldersItMade) {
    // This folder is there before the extract and has to outlive it; "new" and "deeper" are made
    // on the way and have to go.
    std::filesystem::create_directory(m_dir.Path() / "kept");
    g_plant = Plant::QuotaFull;
    const CLogRecorder log;
    EXPECT_FALSE(Extract("meshes\\large.nif", "kept/new/deeper/x.nif"));
    EXPECT_EQ(log.Text(), "Fatal error: could write output file \"" +
                              m_dir.File("kept/new/deeper/x.nif") + "\"! Disk full?\n");
    EXPECT_EQ(m_failure.Text(), m_dir.File("kept/new/deeper/x.nif") + ": " + std::strerror(EDQUOT));
    // Listing a folder that is gone would throw, so an empty list shows both that "kept" stayed
    // and that "new" went.
    EXPECT_EQ(m_dir.Names("kept"), std::vector<std::string>{});

    // A folder something was planted in meanwhile is not empty, and stays.
    g_plant = Plant::File;
    g_plantAt = m_dir.File("kept/new/x.nif");
    EXPECT_FALSE(Extract("meshes\\large.nif", "kept/new/x.nif"));
    EXPECT_EQ(m_dir.Names("kept/new"), std::vector<std::string>{"x.nif"});
}

TEST_F(ArchiveExtractTest, ExtractsAnyNameTheGameWouldFindAndShowsItsControlBytes) {
    const CLogRecorder log;
    // Case and slashes differ from the archived name on purpose. The log is expected to show the
    // name as the archive spells it, with the line feed as \x0A, so that each extract keeps to one
    // line.
    ASSERT_TRUE(Extract("Meshes/Large.NIF", "a/b/large.nif"));
    EXPECT_EQ(m_dir.Read("a/b/large.nif"), kLarge);
    ASSERT_TRUE(Extract("meshes\\a\nb.nif", "odd.nif"));
    EXPECT_EQ(m_dir.Read("odd.nif"), "odd name");
    EXPECT_EQ(log.Text(), "Extracted \"meshes\\large.nif\" to \"" + m_dir.File("a/b/large.nif") +
                              "\".\nExtracted \"meshes\\a\\x0Ab.nif\" to \"" +
                              m_dir.File("odd.nif") + "\".\n");
    // A general BA2's file, through the same calls.
    m_dir.Write("Main.ba2", ba2::Write({{"Meshes\\Set\\Chair.nif", "chair", true}}).Text());
    EXPECT_TRUE(ExtractArchivedFile(m_dir.File("Main.ba2"), "meshes/set/chair.nif",
                                    m_dir.File("chair.nif")));
    EXPECT_EQ(m_dir.Read("chair.nif"), "chair");
    // Sorted by byte value, so capitals come before small letters. A temporary file left behind
    // would show up as one more name.
    EXPECT_EQ(m_dir.Names(),
              (std::vector<std::string>{"Main.ba2", "Meshes.bsa", "a", "chair.nif", "odd.nif"}));
}

// The named way, for file systems without unnamed files: the temporary file is linked to the
// new name, which fails on a name that exists, and goes either way.
TEST(CreateFileContentsTest, ANewNameOnlyInEitherWayOfWriting) {
    const CTempFolder dir;
    const std::string bytes = "new bytes";
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (const TemporaryFile temporary :
         {TemporaryFile::UnnamedWherePossible, TemporaryFile::Named}) {
        SCOPED_TRACE(temporary == TemporaryFile::Named ? "named" : "unnamed");
        const std::string made = temporary == TemporaryFile::Named ? "named.nif" : "unnamed.nif";
        Failure failure;
        EXPECT_EQ(CreateFileContents(dir.File(made), data, bytes.size(), failure, temporary),
                  FileReplaceResult::Replaced);
        EXPECT_EQ(dir.Read(made), bytes);
        // Only one byte is offered this time: had it been written over the file, the next read
        // would give "n" instead of "new bytes".
        EXPECT_EQ(CreateFileContents(dir.File(made), data, 1, failure, temporary),
                  FileReplaceResult::Exists);
        EXPECT_EQ(dir.Read(made), bytes);
        g_plant = Plant::File;
        g_plantAt = dir.File("planted.nif");
        EXPECT_EQ(
            CreateFileContents(dir.File("planted.nif"), data, bytes.size(), failure, temporary),
            FileReplaceResult::Exists);
        EXPECT_EQ(dir.Read("planted.nif"), "planted");
        // Taken away so that the second way of writing also starts with the name free and meets
        // the file only at its own linkat.
        std::filesystem::remove(dir.File("planted.nif"));
    }
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"named.nif", "unnamed.nif"}));
}

TEST(LoosePathTest, LoosePathsOfArchivedNamesStayInTheDataFolder) {
    // An empty result means refused. Both separators count, and an empty part, "." or ".." is
    // refused wherever it stands: joined as it is, the fourth name would give
    // Data/meshes/../../etc/passwd, which is etc/passwd beside Data. Accepted names keep their
    // case and only have backslashes turned into slashes.
    const std::pair<const char*, const char*> cases[] = {
        {"meshes\\clutter\\Bucket.nif", "Data/meshes/clutter/Bucket.nif"},
        {"meshes/a.nif", "Data/meshes/a.nif"},
        {"a.nif", "Data/a.nif"},
        {"meshes\\..\\..\\etc\\passwd", ""},
        {"..\\a.nif", ""},
        {"\\meshes\\a.nif", ""},
        {"/etc/a.nif", ""},
        {"meshes\\\\a.nif", ""},
        {"meshes\\.\\a.nif", ""},
        {"C:\\a.nif", ""},
        {"meshes\\", ""},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(LoosePathOf("Data", name), expected) << name;
    }
}

} // namespace
