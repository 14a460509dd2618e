#include "BsaArchive.h"

#include "ArchiveExtract.h"

#include "BsaWriter.h"
#include "ByteOrder.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fixture::CTempFolder;

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<bsa::File> SampleFiles() {
    std::string large;
    for (int i = 0; i < 4000; ++i) {
        large += "vertex " + std::to_string(i % 37) + ";";
    }
    return {
        {"meshes\\clutter\\farm\\bucket01.nif", large, true},
        {"meshes\\clutter\\farm\\Rake.nif", "plain bytes of a rake", false},
        {"textures\\clutter\\farm\\bucket01.dds", "DDS plain", false},
        {"textures\\clutter\\farm\\bucket01_n.dds", std::string(3000, 'n'), true},
        {"textures\\clutter\\farm\\empty.dds", "", true},
        {"textures\\clutter\\farm\\nothing.dds", "", false},
        {"sound\\fx\\a.wav", "RIFF", false},
        {"meshes\\a.kf", "kf", true},
        {"a\\b", "xy", false},
    };
}

TEST(BsaArchiveTest, NameHashesMatchPublishedValues) {
    EXPECT_EQ(BsaFileHash("005930b6.dds"), 0x085B31F63008E2B6u);
    EXPECT_EQ(BsaFolderHash("textures\\actors\\character\\facegendata\\facetint\\darkend.esp"),
              0x38C7A858743A7370u);
    // The game's comparison: ASCII case and the slash do not matter.
    EXPECT_EQ(BsaFileHash("005930B6.DDS"), 0x085B31F63008E2B6u);
    EXPECT_EQ(BsaFolderHash("Textures/Actors/Character/FaceGenData/FaceTint/Darkend.esp"),
              0x38C7A858743A7370u);
    EXPECT_EQ(GameName("Textures/Clutter\\Bucket.DDS"), "textures\\clutter\\bucket.dds");
    // Bytes above ASCII are left as they are.
    EXPECT_EQ(GameName("\xC9t\xC9.DDS"), "\xC9t\xC9.dds");
}

TEST(BsaArchiveTest, ListsAndReadsBackEveryVersionAndLayout) {
    const CTempFolder folder;
    const std::vector<bsa::File> files = SampleFiles();
    for (const uint32_t version : {kBsaOblivion, kBsaFallout3, kBsaSkyrimSe}) {
        for (const bool compressedByDefault : {false, true}) {
            for (const bool embedNames : {false, true}) {
                SCOPED_TRACE("version " + std::to_string(version) + ", compressed by default " +
                             std::to_string(compressedByDefault) + ", embedded names " +
                             std::to_string(embedNames));
                const bsa::Layout layout =
                    bsa::Write(files, {version, compressedByDefault, embedNames});
                folder.Write("a.bsa", layout.Text());
                CBsaArchive archive;
                std::string error;
                ASSERT_TRUE(archive.Open(folder.File("a.bsa"), error)) << error;
                EXPECT_EQ(archive.Version(), version);
                ASSERT_EQ(archive.Files().size(), files.size());
                uint64_t lastFolder = 0;
                uint64_t lastFile = 0;
                for (size_t i = 0; i < archive.Files().size(); ++i) {
                    const BsaFile& file = archive.Files()[i];
                    SCOPED_TRACE(file.name);
                    EXPECT_EQ(file.name, layout.order[i]);
                    const size_t slash = file.name.rfind('\\');
                    EXPECT_EQ(file.folderHash, BsaFolderHash(file.name.substr(0, slash)));
                    EXPECT_EQ(file.fileHash, BsaFileHash(file.name.substr(slash + 1)));
                    // Sorted by hash: folders, then the files within each.
                    if (i > 0 && file.folderHash == lastFolder) {
                        EXPECT_GT(file.fileHash, lastFile);
                    } else {
                        EXPECT_GE(file.folderHash, lastFolder);
                    }
                    lastFolder = file.folderHash;
                    lastFile = file.fileHash;
                    const auto source = std::find_if(files.begin(), files.end(),
                                                     [&](auto& f) { return f.name == file.name; });
                    ASSERT_NE(source, files.end());
                    EXPECT_EQ(file.compressed, source->compressed);
                    CByteBuffer data(4096);
                    ASSERT_TRUE(archive.Read(i, data, error)) << error;
                    EXPECT_EQ(fixture::Bytes(data), source->data);
                }
            }
        }
    }
}

struct Damage {
    const char* what;
    size_t at;       // the field's offset
    uint32_t value;  // written there as u32 (or its low byte, when byte is set)
    bool byte;       // a one-byte field
    bool readsFiles; // the archive still opens and the damage shows when the files are read
};

// Every count, length and offset of an archive pushed past its end fails with the archive's
// name, and reads nothing outside it (the sanitizer suites see any read that strays).
TEST(BsaArchiveTest, DamagedArchivesFailWithTheirName) {
    const CTempFolder folder;
    const std::vector<bsa::File> files = SampleFiles();
    for (const uint32_t version : {kBsaOblivion, kBsaFallout3, kBsaSkyrimSe}) {
        const bsa::Layout layout = bsa::Write(files, {version, false, version != kBsaOblivion});
        const auto size = static_cast<uint32_t>(layout.bytes.size());
        std::vector<Damage> damages;
        for (const uint32_t value : {size + 1, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
            damages.push_back({"folder records offset", 8, value, false, false});
            damages.push_back({"folder count", 16, value, false, false});
            damages.push_back({"file count", 20, value, false, false});
            damages.push_back({"folder names length", 24, value, false, false});
            damages.push_back({"file names length", 28, value, false, false});
            for (const size_t at : layout.folderCounts) {
                damages.push_back({"a folder's file count", at, value, false, false});
            }
            for (const size_t at : layout.fileOffsets) {
                damages.push_back({"a file's offset", at, value, false, true});
            }
            for (const size_t at : layout.fileSizes) {
                damages.push_back({"a file's size", at, value & 0x3FFFFFFF, false, true});
            }
        }
        for (const size_t at : layout.folderLengths) {
            damages.push_back({"a folder name's length", at, 0xFF, true, false});
            damages.push_back({"a folder name's length", at, 0, true, false});
        }
        damages.push_back({"file names length", 28, 0, false, false});
        damages.push_back({"the version", 4, 106, false, false});
        damages.push_back({"the file id", 0, 0x00415343, false, false});
        damages.push_back({"the big-endian flag", 12, 0x43, false, false});
        for (const Damage& damage : damages) {
            SCOPED_TRACE("version " + std::to_string(version) + ": " + damage.what + " at " +
                         std::to_string(damage.at) + " = " + std::to_string(damage.value));
            std::vector<uint8_t> bytes = layout.bytes;
            if (damage.byte) {
                bytes[damage.at] = static_cast<uint8_t>(damage.value);
            } else {
                bsa::PutLe32(bytes, damage.at, damage.value);
            }
            folder.Write("damaged.bsa", Text(bytes));
            CBsaArchive archive;
            std::string error;
            const bool opened = archive.Open(folder.File("damaged.bsa"), error);
            if (!damage.readsFiles) {
                EXPECT_FALSE(opened);
                EXPECT_EQ(error.rfind(folder.File("damaged.bsa") + ": ", 0), 0u) << error;
                continue;
            }
            ASSERT_TRUE(opened) << error;
            bool failed = false;
            for (size_t i = 0; i < archive.Files().size(); ++i) {
                CByteBuffer data(4096);
                if (!archive.Read(i, data, error)) {
                    failed = true;
                    EXPECT_EQ(error.rfind(folder.File("damaged.bsa") + ": " +
                                              archive.Files()[i].name + ": ",
                                          0),
                              0u)
                        << error;
                }
            }
            EXPECT_TRUE(failed);
        }
    }
}

// Data that does not unpack as it claims: absurd sizes, codec bytes cut short or changed,
// and every truncation of the archive.
TEST(BsaArchiveTest, BadDataAndTruncationsFailCleanly) {
    const CTempFolder folder;
    const std::vector<bsa::File> files{{"meshes\\x.nif", std::string(5000, 'x'), true}};
    for (const uint32_t version : {kBsaOblivion, kBsaFallout3, kBsaSkyrimSe}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const bsa::Layout layout = bsa::Write(files, {version, true, false});
        int32_t offset = 0;
        ASSERT_TRUE(
            ReadLe32(layout.bytes.data(), layout.bytes.size(), layout.fileOffsets[0], offset));
        const auto dataAt = static_cast<size_t>(offset);
        std::vector<std::vector<uint8_t>> broken;
        for (const uint32_t unpacked : {0xFFFFFFFFu, kMaxBsaUnpackedSize + 1, 4999u, 5001u}) {
            broken.push_back(layout.bytes);
            bsa::PutLe32(broken.back(), dataAt, unpacked);
        }
        broken.push_back(layout.bytes);
        broken.back()[dataAt + 6] ^= 0x55;
        broken.push_back(layout.bytes);
        broken.back().back() ^= 0x55;
        for (const std::vector<uint8_t>& bytes : broken) {
            folder.Write("bad.bsa", Text(bytes));
            CBsaArchive archive;
            std::string error;
            ASSERT_TRUE(archive.Open(folder.File("bad.bsa"), error)) << error;
            CByteBuffer data(4096);
            EXPECT_FALSE(archive.Read(0, data, error));
            EXPECT_NE(error.find("meshes\\x.nif: "), std::string::npos) << error;
        }
        for (size_t length = 0; length < layout.bytes.size(); ++length) {
            folder.Write("cut.bsa", Text(std::vector<uint8_t>(layout.bytes.begin(),
                                                              layout.bytes.begin() + length)));
            CBsaArchive archive;
            std::string error;
            CByteBuffer data(4096);
            const bool read =
                archive.Open(folder.File("cut.bsa"), error) && archive.Read(0, data, error);
            EXPECT_FALSE(read) << length;
            EXPECT_EQ(error.rfind(folder.File("cut.bsa") + ": ", 0), 0u) << error;
        }
    }
    CBsaArchive archive;
    std::string error;
    EXPECT_FALSE(archive.Open(folder.File("absent.bsa"), error));
    EXPECT_EQ(error, folder.File("absent.bsa") + ": No such file or directory");
    EXPECT_FALSE(archive.Open(folder.Path().string(), error));
    EXPECT_EQ(error, folder.Path().string() + ": not a regular file");
}

TEST(BsaArchiveTest, LoosePathsOfArchivedNamesStayInTheDataFolder) {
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
