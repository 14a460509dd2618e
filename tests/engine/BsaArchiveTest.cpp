/*
 * Writes BSA archives with bsa::Write, opens them through OpenArchive and checks listing, name
 * hashes, unpacking and refusals. The layout returned by the writer tells where each field lies
 * and in which order the files were stored, so tests can compare raw bytes with the reader's
 * answers or patch a copy of them. Damage to the tables must be refused at opening, damage to a
 * file's data when that file is read, and both must fill Failure with the archive's path. The last
 * test covers files that share one data block.
 */
#include "BsaArchive.h"

#include "OpenArchive.h"

#include "BsaWriter.h"
#include "ByteOrder.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using fixture::CTempFolder;

// Lets a byte vector go to the folder's Write, which the tests feed with strings. The iterator
// pair copies zero bytes as well. The unnamed namespace keeps this name, and Damage below, private
// to these tests.
std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<bsa::File> SampleFiles() {
    std::string large;
    for (int i = 0; i < 4000; ++i) {
        large += "vertex " + std::to_string(i % 37) + ";";
    }
    // Listed in no special order: the archive sorts by hash, so tests look files up by name and
    // not by index. Rake.nif keeps its capital to show that the stored spelling is returned. The
    // list also holds empty files, packed and plain, and a name with no extension in a one-letter
    // folder.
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

// The archive at path, which must open.
std::unique_ptr<CArchive> MustOpen(const std::string& path) {
    Failure failure;
    std::unique_ptr<CArchive> archive = OpenArchive(path, failure);
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot stand in a
    // function that returns one. Callers must therefore check for null before they use the
    // pointer.
    EXPECT_NE(archive, nullptr) << failure.Text();
    return archive;
}

// The list test compares the hashes stored in an archive with what these functions return. Fixed
// numbers are needed here to catch a change that would alter both sides alike.
TEST(BsaArchiveTest, NameHashesMatchPublishedValues) {
    EXPECT_EQ(BsaFileHash("005930b6.dds"), 0x085B31F63008E2B6u);
    // Darkend.esp is the name of a folder here, so its dot starts no extension and the whole path
    // goes into the folder hash.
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

// Twelve archives: three versions, packed by default or not, with and without names embedded
// before the data. The same files must come back from each of them.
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
                const std::unique_ptr<CArchive> archive = MustOpen(folder.File("a.bsa"));
                ASSERT_NE(archive, nullptr);
                const auto& bsa = dynamic_cast<const CBsaArchive&>(*archive);
                EXPECT_EQ(bsa.Version(), version);
                EXPECT_EQ(archive->Path(), folder.File("a.bsa"));
                ASSERT_EQ(archive->Count(), files.size());
                uint64_t lastFolder = 0;
                uint64_t lastFile = 0;
                for (size_t i = 0; i < archive->Count(); ++i) {
                    const std::string name = archive->Name(i);
                    SCOPED_TRACE(name);
                    // The writer's record of the stored order gives the expected name for index i,
                    // since the source list is not sorted.
                    EXPECT_EQ(name, layout.order[i]);
                    // Listed through the hashes the archive stores.
                    const uint64_t folderHash =
                        LoadLe64(layout.bytes.data() + layout.folderHashOf[i]);
                    const uint64_t fileHash = LoadLe64(layout.bytes.data() + layout.fileHashes[i]);
                    // Splits the path into the two parts that are hashed separately: meshes\a.kf
                    // gives meshes and a.kf. Each sample name has a backslash, so rfind finds one.
                    const size_t slash = name.rfind('\\');
                    EXPECT_EQ(folderHash, BsaFolderHash(name.substr(0, slash)));
                    EXPECT_EQ(fileHash, BsaFileHash(name.substr(slash + 1)));
                    // Sorted by hash: folders, then the files within each.
                    if (i > 0 && folderHash == lastFolder) {
                        // Strictly greater, because two files of one folder with the same hash
                        // could not be told apart. The other branch is taken for the first file,
                        // where lastFolder is still 0, and whenever the folder changes.
                        EXPECT_GT(fileHash, lastFile);
                    } else {
                        EXPECT_GE(folderHash, lastFolder);
                    }
                    lastFolder = folderHash;
                    lastFile = fileHash;
                    // Compared exactly, case included, so a reader that lowered the names would
                    // find no source for Rake.nif.
                    const auto source = std::find_if(files.begin(), files.end(),
                                                     [&](auto& f) { return f.name == name; });
                    ASSERT_NE(source, files.end());
                    // The record must tell the file's real state, whatever the archive's default
                    // is: the source's flag stays the same while compressedByDefault changes from
                    // pass to pass.
                    EXPECT_EQ(bsa.Record(i).compressed, source->compressed);
                    EXPECT_EQ(archive->Find(name), i);
                    Failure failure;
                    uint64_t size = 0;
                    ASSERT_TRUE(archive->UnpackedSize(i, size, failure)) << failure.Text();
                    EXPECT_EQ(size, source->data.size());
                    CByteBuffer data(4096);
                    ASSERT_TRUE(archive->Read(i, data, failure)) << failure.Text();
                    EXPECT_EQ(fixture::Bytes(data), source->data);
                }
                EXPECT_EQ(archive->Find("MESHES/Clutter/Farm/rake.NIF"),
                          archive->Find("meshes\\clutter\\farm\\Rake.nif"));
                // A name that is absent gives Count, one past the last valid index.
                EXPECT_EQ(archive->Find("meshes\\clutter\\farm\\none.nif"), archive->Count());
            }
        }
    }
}

// One patch to an intact archive. A folder name's length takes a single byte, and writing a u32
// there would also destroy the first three letters of the name, hence the byte flag.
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
    const std::string path = folder.File("damaged.bsa");
    for (const uint32_t version : {kBsaOblivion, kBsaFallout3, kBsaSkyrimSe}) {
        // Names are embedded for the two later versions and left out for Oblivion, so the damage
        // is tried on both forms of data block.
        const bsa::Layout layout = bsa::Write(files, {version, false, version != kBsaOblivion});
        const auto size = static_cast<uint32_t>(layout.bytes.size());
        std::vector<Damage> damages;
        // One past the end tests the exact limit. The other two are -1 and the largest value of a
        // signed 32-bit number, where careless sums wrap round.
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
                // The mask clears the top two bits, so the damage is to the length and sets no
                // flag. 0xFFFFFFFF and 0x7FFFFFFF both become 0x3FFFFFFF, still far past the end,
                // and size + 1 is unchanged.
                damages.push_back({"a file's size", at, value & 0x3FFFFFFF, false, true});
            }
        }
        // 0xFF makes the name run over the records that follow it. With 0 there is not even room
        // for the terminator that a stored folder name ends with.
        for (const size_t at : layout.folderLengths) {
            damages.push_back({"a folder name's length", at, 0xFF, true, false});
            damages.push_back({"a folder name's length", at, 0, true, false});
        }
        // With no room for names, the files that the other tables count could not be named, so
        // this too must fail at opening.
        damages.push_back({"file names length", 28, 0, false, false});
        damages.push_back({"the version", 4, 106, false, false});
        // Low byte first this is 43 53 41 00, the letters CSA and a zero, one letter away from the
        // BSA id.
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
            Failure failure;
            const std::unique_ptr<CArchive> archive = OpenArchive(path, failure);
            if (!damage.readsFiles) {
                EXPECT_EQ(archive, nullptr);
                EXPECT_EQ(failure.path, path) << failure.Text();
                EXPECT_FALSE(failure.reason.empty());
                continue;
            }
            ASSERT_NE(archive, nullptr) << failure.Text();
            // Damage to one record may leave the other files readable, so each file is tried and a
            // single failure is enough. Each failure must still name the archive and begin its
            // reason with the file's own name.
            bool failed = false;
            for (size_t i = 0; i < archive->Count(); ++i) {
                CByteBuffer data(4096);
                if (!archive->Read(i, data, failure)) {
                    failed = true;
                    EXPECT_EQ(failure.path, path);
                    EXPECT_EQ(failure.reason.rfind(archive->Name(i) + ": ", 0), 0u)
                        << failure.Text();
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
        // With names not embedded, the packed file's block starts directly with its unpacked size,
        // a u32, and the codec's bytes follow. The patches below count on that.
        const bsa::Layout layout = bsa::Write(files, {version, true, false});
        int32_t offset = 0;
        ASSERT_TRUE(
            ReadLe32(layout.bytes.data(), layout.bytes.size(), layout.fileOffsets[0], offset));
        const auto dataAt = static_cast<size_t>(offset);
        std::vector<std::vector<uint8_t>> broken;
        // The first two claims are too large for any file, the second by a single byte. 4999 and
        // 5001 lie on either side of the true 5000, so the codec's output must match the claim
        // exactly and not merely fit in it.
        for (const uint32_t unpacked :
             {0xFFFFFFFFu, static_cast<uint32_t>(kMaxUnpackedFileSize) + 1, 4999u, 5001u}) {
            broken.push_back(layout.bytes);
            bsa::PutLe32(broken.back(), dataAt, unpacked);
        }
        broken.push_back(layout.bytes);
        // Four bytes of size, then two more: this flips bits in the third byte of the codec's
        // stream. XOR with a value other than zero is certain to change the byte.
        broken.back()[dataAt + 6] ^= 0x55;
        broken.push_back(layout.bytes);
        // The only file's data ends the archive, so this is the last byte of its packed stream.
        // Damage there must be noticed even though what comes before it is intact.
        broken.back().back() ^= 0x55;
        for (const std::vector<uint8_t>& bytes : broken) {
            folder.Write("bad.bsa", Text(bytes));
            // The tables are untouched, so the archive must open. The failure belongs to Read.
            const std::unique_ptr<CArchive> archive = MustOpen(folder.File("bad.bsa"));
            ASSERT_NE(archive, nullptr);
            CByteBuffer data(4096);
            Failure failure;
            EXPECT_FALSE(archive->Read(0, data, failure));
            EXPECT_EQ(failure.reason.rfind("meshes\\x.nif: ", 0), 0u) << failure.Text();
        }
        for (size_t length = 0; length < layout.bytes.size(); ++length) {
            folder.Write("cut.bsa", Text(std::vector<uint8_t>(layout.bytes.begin(),
                                                              layout.bytes.begin() + length)));
            Failure failure;
            CByteBuffer data(4096);
            const std::unique_ptr<CArchive> archive = OpenArchive(folder.File("cut.bsa"), failure);
            // The data comes last, so a cut inside it may leave an archive that opens. Either step
            // may refuse, and the path in failure comes from whichever did, as Read is not called
            // on a null archive.
            const bool read = archive != nullptr && archive->Read(0, data, failure);
            EXPECT_FALSE(read) << length;
            EXPECT_EQ(failure.path, folder.File("cut.bsa")) << failure.Text();
        }
    }
    Failure failure;
    // Failures before any byte is parsed: a missing file keeps the system's error number beside
    // its text, and a folder is turned away because it is not a regular file.
    EXPECT_EQ(OpenArchive(folder.File("absent.bsa"), failure), nullptr);
    EXPECT_EQ(failure.Text(), folder.File("absent.bsa") + ": No such file or directory");
    EXPECT_EQ(failure.error, ENOENT);
    EXPECT_EQ(OpenArchive(folder.Path().string(), failure), nullptr);
    EXPECT_EQ(failure.Text(), folder.Path().string() + ": not a regular file");
}

// Packers store identical files once, so that names share a data block: each name reads it.
// Data shared so often that reading every name would unpack far more than the archive can
// hold, and data that overlaps another's without being the same, are refused when the archive
// is opened, with a reason that names the archive.
TEST(BsaArchiveTest, SharedDataIsReadButNotWithoutBound) {
    const CTempFolder folder;
    // 16 << 20 is 16,777,216 bytes. Zeros pack into very little, so the archive stays small while
    // its claim is large.
    const std::string zeros(16 << 20, '\0');
    struct Case {
        const char* what;
        std::vector<bsa::File> files;
        const char* refused; // a part of the reason, or null when the archive opens
    };
    std::vector<Case> cases;
    // The second file has no bytes of its own: its fourth member names the file whose block its
    // record points to. The third has its own block and shows that sharing does not disturb
    // others.
    cases.push_back({"two names, one block",
                     {{"textures\\a.dds", "shared bytes", true},
                      {"textures\\b.dds", "", false, "textures\\a.dds"},
                      {"textures\\c.dds", "own", false}},
                     nullptr});
    // The loop adds 1,999 names to the first. Reading each of them would unpack 2,000 x 16 MiB,
    // more than 31 GiB, from one small stream, so the archive must be refused before any file is
    // read.
    Case many{"2,000 models, one stream of 16 MiB", {{"meshes\\0.nif", zeros, true}}, nullptr};
    for (int i = 1; i < 2000; ++i) {
        many.files.push_back({"meshes\\" + std::to_string(i) + ".nif", "", false, "meshes\\0.nif"});
    }
    many.refused = "2000 files share the ";
    cases.push_back(many);
    for (const uint32_t version : {kBsaOblivion, kBsaSkyrimSe}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
            folder.Write("shared.bsa", bsa::Write(c.files, {version, false, false}).Text());
            Failure failure;
            const std::unique_ptr<CArchive> archive =
                OpenArchive(folder.File("shared.bsa"), failure);
            if (c.refused != nullptr) {
                EXPECT_EQ(archive, nullptr);
                EXPECT_EQ(failure.path, folder.File("shared.bsa"));
                EXPECT_NE(failure.reason.find(c.refused), std::string::npos) << failure.reason;
                continue;
            }
            ASSERT_NE(archive, nullptr) << failure.Text();
            for (const bsa::File& file : c.files) {
                // A sharing file is expected to yield the data of the file it names. That name
                // must be in the same case's list, as the result of the search is used directly.
                const std::string& data =
                    file.sameDataAs.empty()
                        ? file.data
                        : std::find_if(c.files.begin(), c.files.end(), [&](const bsa::File& f) {
                              return f.name == file.sameDataAs;
                          })->data;
                CByteBuffer bytes(4096);
                ASSERT_TRUE(archive->Read(archive->Find(file.name), bytes, failure))
                    << failure.Text();
                EXPECT_EQ(fixture::Bytes(bytes), data) << file.name;
            }
        }
    }
    // A record whose data begins inside another file's.
    bsa::Layout layout = bsa::Write({{"meshes\\a.nif", std::string(100, 'a'), false},
                                     {"meshes\\b.nif", std::string(100, 'b'), false}});
    int32_t offset = 0;
    ASSERT_TRUE(ReadLe32(layout.bytes.data(), layout.bytes.size(), layout.fileOffsets[0], offset));
    // Both files are 100 bytes long. If the first starts at 1000 it covers 1000 to 1099, and the
    // second now covers 1050 to 1149: neither the same block, which would be allowed, nor a
    // separate one. The expected message gives the second's length and its new offset.
    bsa::PutLe32(layout.bytes, layout.fileOffsets[1], static_cast<uint32_t>(offset + 50));
    folder.Write("overlap.bsa", layout.Text());
    Failure failure;
    EXPECT_EQ(OpenArchive(folder.File("overlap.bsa"), failure), nullptr);
    EXPECT_EQ(failure.Text(), folder.File("overlap.bsa") +
                                  ": the data of two files overlap (100 bytes at offset " +
                                  std::to_string(offset + 50) + " lie inside another's)");
}

} // namespace
