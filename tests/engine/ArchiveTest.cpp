#include "OpenArchive.h"

#include "Ba2Archive.h"
#include "BsaArchive.h"
#include "TextureCheck.h"

#include "Ba2Writer.h"
#include "BsaWriter.h"
#include "DataTree.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fixture::CLogRecorder;
using fixture::CTempFolder;

std::string BsaBytes() {
    return bsa::Write({{"meshes\\a.nif", "model", false}}).Text();
}

std::string Ba2Bytes() {
    return ba2::Write({{"meshes\\a.nif", "model", false}}).Text();
}

TEST(ArchiveTest, TheFirstBytesTellTheKindAndTheNameTellsWhatWasExpected) {
    const CTempFolder folder;
    struct Case {
        const char* name;
        std::string bytes;
        const char* kind;   // "BSA" or "BA2" when it opens
        const char* reason; // else why not
    };
    const Case cases[] = {
        {"a.bsa", BsaBytes(), "BSA", nullptr},
        {"a.ba2", Ba2Bytes(), "BA2", nullptr},
        {"swapped.bsa", Ba2Bytes(), "BA2", nullptr},
        {"upper.BA2", Ba2Bytes(), "BA2", nullptr},
        {"text.bsa", std::string(64, 'x'), nullptr, "not a BSA archive"},
        {"text.ba2", std::string(64, 'x'), nullptr, "not a BA2 archive"},
        {"text.dat", std::string(64, 'x'), nullptr, "not a BSA or BA2 archive"},
        {"short.BSA", "BS", nullptr, "shorter than an archive header (2 bytes)"},
        {"empty.ba2", "", nullptr, "shorter than an archive header (0 bytes)"},
        {"empty.dat", "", nullptr, "not a BSA or BA2 archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write(c.name, c.bytes);
        Failure failure;
        const std::unique_ptr<CArchive> archive = OpenArchive(folder.File(c.name), failure);
        if (c.kind == nullptr) {
            EXPECT_EQ(archive, nullptr);
            EXPECT_EQ(failure.Text(), folder.File(c.name) + ": " + c.reason);
            continue;
        }
        ASSERT_NE(archive, nullptr) << failure.Text();
        const bool bsa = dynamic_cast<const CBsaArchive*>(archive.get()) != nullptr;
        EXPECT_EQ(bsa ? "BSA" : "BA2", std::string(c.kind));
        EXPECT_EQ(archive->Name(0), "meshes\\a.nif");
    }
    const std::pair<const char*, bool> names[] = {
        {"Meshes.bsa", true}, {"TEXTURES.BSA", true}, {"Fallout4 - Main.ba2", true},
        {"x.Ba2", true},      {"a.bsa.txt", false},   {"bsa", false},
        {"a.nif", false},     {"a.ba", false},
    };
    for (const auto& [name, archive] : names) {
        EXPECT_EQ(IsArchiveName(name), archive) << name;
    }
}

// The peak memory of the process from now on, in bytes above what it holds now.
class CPeakMemory {
public:
    CPeakMemory() : m_start(Reset() ? Peak() : 0) {}
    bool Works() const { return m_start > 0; }
    uint64_t Growth() const { return Peak() - m_start; }

private:
    // The kernel's high-water mark of resident memory starts again from what is resident.
    static bool Reset() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }
    static uint64_t Peak() {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmHWM:", 0) == 0) {
                return std::stoull(line.substr(6)) * 1024;
            }
        }
        return 0;
    }
    uint64_t m_start;
};

// An archive of size bytes whose first bytes are head and all the rest a hole, which costs no
// disk and reads as zeros.
void WriteSparse(const std::string& path, const std::vector<uint8_t>& head, uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

// A BSA header with one folder of count files, its record and its name.
std::vector<uint8_t> SparseBsaHead(uint32_t count, uint32_t namesLength) {
    std::vector<uint8_t> head;
    bsa::AddLe32(head, 0x00415342);
    for (const uint32_t field : {kBsaOblivion, 36u, 3u, 1u, count, 2u, namesLength, 0u}) {
        bsa::AddLe32(head, field);
    }
    bsa::AddLe64(head, BsaFolderHash("a"));
    bsa::AddLe32(head, count);
    bsa::AddLe32(head, 0);
    head.insert(head.end(), {2, 'a', 0});
    return head;
}

// A BA2 header of count records, its name table where the records end.
std::vector<uint8_t> SparseBa2Head(const char* type, uint32_t count, uint32_t recordSize) {
    std::vector<uint8_t> head;
    for (const char c : std::string("BTDX")) {
        head.push_back(static_cast<uint8_t>(c));
    }
    bsa::AddLe32(head, 1);
    for (int i = 0; i < 4; ++i) {
        head.push_back(static_cast<uint8_t>(type[i]));
    }
    bsa::AddLe32(head, count);
    bsa::AddLe64(head, 24 + uint64_t{recordSize} * count);
    return head;
}

// An archive 850 MB long but a few bytes on disk, whose header counts tens of millions of
// records: refused from its counts or its first name, before its records cost any memory.
TEST(ArchiveTest, SparseArchivesAreRefusedBeforeTheirCountsCostMemory) {
    const CTempFolder folder;
    constexpr uint64_t kSize = 850'000'000;
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        const char* reason;
    };
    const Case cases[] = {
        {"BSA, 50 million files, more than fit", SparseBsaHead(50'000'000, 100'000'000),
         "bytes of file names run past the end of the archive"},
        {"BSA, 40 million files whose names are zeros", SparseBsaHead(40'000'000, 80'000'000),
         "the name of file 0 in the file name block is empty"},
        {"BA2, 20 million general files whose names are zeros",
         SparseBa2Head("GNRL", 20'000'000, 36), "the name of file 0 is empty"},
        {"BA2, 30 million textures whose names are zeros", SparseBa2Head("DX10", 30'000'000, 24),
         "the name of file 0 is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.File("sparse.bsa");
        WriteSparse(path, c.head, kSize);
        const CPeakMemory memory;
        if (!memory.Works()) {
            GTEST_SKIP() << "the peak memory cannot be reset through /proc/self/clear_refs";
        }
        Failure failure;
        EXPECT_EQ(OpenArchive(path, failure), nullptr);
        EXPECT_NE(failure.reason.find(c.reason), std::string::npos) << failure.Text();
        EXPECT_LT(memory.Growth(), 64u << 20);
    }
}

// 2,000 models of one small archive, all pointing at one zlib stream of 16 MiB, would make the
// check unpack 32 GB: the archive is passed over with a line that says why, at once.
TEST(ArchiveTest, TheCheckPassesOverAnArchiveWhoseSharedDataWouldUnpackWithoutBound) {
    const CTempFolder folder;
    std::vector<bsa::File> files{{"meshes\\0.nif", std::string(16 << 20, '\0'), true}};
    for (int i = 1; i < 2000; ++i) {
        files.push_back({"meshes\\" + std::to_string(i) + ".nif", "", false, "meshes\\0.nif"});
    }
    folder.Write("Meshes.bsa", bsa::Write(files).Text());
    datatree::WriteFile(folder.Path() / "meshes/loose.nif",
                        datatree::Gap() + fixture::Ref("textures\\a.dds") + datatree::Gap());
    const CLogRecorder log;
    CheckSummary summary;
    ASSERT_EQ(RunTextureCheck(folder.Path(), {4}, nullptr, nullptr, summary), RunDone);
    EXPECT_EQ(summary.models, 1u);
    EXPECT_EQ(summary.unreadable, 1u);
    const std::string line =
        "Archive could not be read: " + folder.File("Meshes.bsa") + ": 2000 files share the ";
    EXPECT_EQ(log.Text().rfind(line, 0), 0u) << log.Text();
    // One line for the archive, then the check's summary.
    const std::string before = log.Text().substr(0, log.Text().find("Models: 1;"));
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 1) << log.Text();
}

// Names come from whoever made the archive: a control byte in one is shown as \xHH wherever a
// line names it, so that it can neither end the line nor forge the next.
TEST(ArchiveTest, NamesInReasonsAndLinesShowTheirControlBytes) {
    const CTempFolder folder;
    bsa::Layout layout = bsa::Write({{"meshes\\a\nb.nif", "model", false}});
    bsa::PutLe32(layout.bytes, layout.fileOffsets[0], 0x7FFFFFFF);
    folder.Write("Meshes.bsa", layout.Text());
    folder.Write("Bad\x1B[2J.bsa", "not an archive at all");
    Failure failure;
    const std::unique_ptr<CArchive> archive = OpenArchive(folder.File("Meshes.bsa"), failure);
    ASSERT_NE(archive, nullptr) << failure.Text();
    CByteBuffer data(4096);
    EXPECT_FALSE(archive->Read(0, data, failure));
    EXPECT_EQ(failure.reason.rfind("meshes\\a\\x0Ab.nif: 5 bytes at offset 2147483647", 0), 0u)
        << failure.reason;
    const CLogRecorder log;
    CheckSummary summary;
    ASSERT_EQ(RunTextureCheck(folder.Path(), {1}, nullptr, nullptr, summary), RunDone);
    EXPECT_EQ(log.Text(), "Archive could not be read: " + folder.File("Bad\\x1B[2J.bsa") +
                              ": not a BSA archive\n"
                              "Model could not be read: " +
                              folder.File("Meshes.bsa") +
                              ": meshes\\a\\x0Ab.nif: 5 bytes at offset 2147483647 run past the "
                              "end of the archive (" +
                              std::to_string(layout.bytes.size()) +
                              " bytes)\n"
                              "Models: 0; texture paths: 0.\n"
                              "Missing: 0; found loose: 0; found in archives: 0; found with "
                              "\"textures\\\" in front: 0.\n"
                              "Scans that ended early at a length field that was not valid: 0; "
                              "models and archives that could not be read: 2.\n");
}

} // namespace
