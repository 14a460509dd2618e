/*
 * Builds small BA2 archives with ba2::Write, saves them to a temporary folder, opens them through
 * OpenArchive and compares what the reader returns with the files that went in. The layout that
 * Write returns carries the offsets of the fields it wrote, so the damage test patches a copy of
 * its bytes and expects a refusal with the archive's path in Failure. An archive may refuse at
 * opening or later, when a file is read, and the tests keep the two apart. The last test runs the
 * texture check over a folder that holds a loose model and two archives.
 */
#include "Ba2Archive.h"

#include "OpenArchive.h"
#include "TextureCheck.h"

#include "Ba2Writer.h"
#include "ByteOrder.h"
#include "DataTree.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using fixture::CTempFolder;

std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// ReadLe32 yields a signed value, so it is cast back: a mask such as 0xFF000000 must compare as
// unsigned. A read past the end is recorded by EXPECT_TRUE, which does not stop the caller's test.
uint32_t Field32(const std::string& bytes, size_t at) {
    int32_t value = 0;
    EXPECT_TRUE(ReadLe32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at, value));
    return static_cast<uint32_t>(value);
}

// The order matters: the list test expects rake.nif at index 1 and the slash file at index 2. The
// last member of each entry asks for packing, and an empty file appears both packed and plain. The
// large text repeats every 37 pieces, which makes it 38,916 bytes long: 108 rounds of 360 bytes,
// then four pieces of 9.
std::vector<ba2::File> GeneralFiles() {
    std::string large;
    for (int i = 0; i < 4000; ++i) {
        large += "vertex " + std::to_string(i % 37) + ";";
    }
    return {
        {"Meshes\\Clutter\\Bucket01.nif", large, true},
        {"meshes\\clutter\\rake.nif", "plain bytes of a rake", false},
        {"meshes/forward/slash.nif", "slash", true},
        {"sound\\fx\\empty.wav", "", false},
        {"sound\\fx\\packed-empty.wav", "", true},
    };
}

// Size and mip count are the same for each texture: 256 halves down to 1 in nine levels, hence 9
// mips. The header tests rely on these numbers.
ba2::File Texture(const std::string& name, uint8_t format, bool cubeMap,
                  std::vector<ba2::Chunk> chunks) {
    ba2::File file;
    file.name = name;
    file.width = 256;
    file.height = 128;
    file.mips = 9;
    file.format = format;
    file.cubeMap = cubeMap;
    file.chunks = std::move(chunks);
    return file;
}

// The order is paired by index with the table of expected headers below, so a texture added or
// moved here needs its row there. Chunk lengths need not fit the picture: 700 bytes are far too
// few for 256 x 128 in format 98, which shows that the header is made from the record and not from
// the data.
std::vector<ba2::File> TextureFiles() {
    return {
        Texture("textures\\clutter\\bucket01_d.dds", 71, false,
                {{std::string(16384, 'a'), true}, {std::string(5000, 'b'), false}}),
        Texture("textures\\clutter\\bucket01_n.dds", 98, false, {{std::string(700, 'n'), true}}),
        Texture("textures\\sky\\cube.dds", 87, true, {{std::string(300, 'c'), false}}),
    };
}

// What a texture's file is read as: the header, then the chunks.
std::string TextureData(const ba2::File& file) {
    // Just the chunks are joined here, in their order. Callers step over the header themselves, by
    // DdsHeaderSize or by the size they expect.
    std::string data;
    for (const ba2::Chunk& chunk : file.chunks) {
        data += chunk.data;
    }
    return data;
}

// Six archives are made, three versions by two types, each written over the last under the same
// name. The archive and its pointer live for one pass of the loop, so the old one is gone before
// the next file is written.
TEST(Ba2ArchiveTest, ListsAndReadsGeneralAndTextureArchives) {
    const CTempFolder folder;
    for (const uint32_t version : {1u, 7u, 8u}) {
        for (const bool textures : {false, true}) {
            SCOPED_TRACE("version " + std::to_string(version) + (textures ? ", DX10" : ", GNRL"));
            const std::vector<ba2::File> files = textures ? TextureFiles() : GeneralFiles();
            folder.Write("a.ba2", ba2::Write(files, {version, textures}).Text());
            Failure failure;
            const std::unique_ptr<CArchive> archive = OpenArchive(folder.File("a.ba2"), failure);
            ASSERT_NE(archive, nullptr) << failure.Text();
            // A cast to a reference throws std::bad_cast when OpenArchive has made some other kind
            // of archive, which fails the test without a null check.
            const auto& ba2 = dynamic_cast<const CBa2Archive&>(*archive);
            EXPECT_EQ(ba2.Version(), version);
            EXPECT_EQ(ba2.Textures(), textures);
            ASSERT_EQ(archive->Count(), files.size());
            for (size_t i = 0; i < files.size(); ++i) {
                SCOPED_TRACE(files[i].name);
                EXPECT_EQ(archive->Name(i), files[i].name);
                CByteBuffer data(4096);
                ASSERT_TRUE(archive->Read(i, data, failure)) << failure.Text();
                // The size told in advance must equal what Read produced. For a texture it
                // includes the header: the first one gives 128 + 16384 + 5000 = 21512 bytes.
                uint64_t size = 0;
                ASSERT_TRUE(archive->UnpackedSize(i, size, failure));
                EXPECT_EQ(size, data.GetLength());
                const std::string bytes = fixture::Bytes(data);
                if (!textures) {
                    EXPECT_EQ(bytes, files[i].data);
                    continue;
                }
                const size_t header = DdsHeaderSize(ba2.Texture(i));
                EXPECT_EQ(bytes.substr(0, 4), "DDS ");
                EXPECT_EQ(bytes.substr(header), TextureData(files[i]));
            }
            // Find ignores case and the kind of slash, and answers with Count when the name is
            // absent. Neither name is in the texture archive, so there the answer is files.size().
            EXPECT_EQ(archive->Find("MESHES/CLUTTER/RAKE.NIF"), textures ? files.size() : 1u);
            EXPECT_EQ(archive->Find("meshes\\forward\\slash.nif"), textures ? files.size() : 2u);
        }
    }
}

// The header written in front of a texture, field by field, for a block-compressed format with
// a four-character code, one that needs the DX10 header, and a cube map of bit masks.
TEST(Ba2ArchiveTest, TexturesGetTheDdsHeaderTheirRecordDescribes) {
    const CTempFolder folder;
    const std::vector<ba2::File> files = TextureFiles();
    folder.Write("t.ba2", ba2::Write(files, {1, true}).Text());
    Failure failure;
    const std::unique_ptr<CArchive> archive = OpenArchive(folder.File("t.ba2"), failure);
    ASSERT_NE(archive, nullptr) << failure.Text();
    // One row per texture. The size is that of the header alone: 4 bytes of magic and 124 of
    // header make 128, and the five DX10 fields add 20 to make 148.
    struct Expected {
        size_t size;
        uint32_t flags, pitch, pixelFlags, fourCc, rgbBits, masks[4], caps, caps2;
        uint32_t dx10[5];
    };
    // The pitch field has two meanings. For block formats it is the size of the whole top level,
    // counted in 4 x 4 blocks: 256 / 4 = 64 by 128 / 4 = 32. For the uncompressed format it is the
    // length of one row, 256 x 4 = 1024, and the flags differ to say which is meant. The
    // four-character codes are read low byte first, so 0x31545844 is D, X, T, 1.
    const Expected expected[] = {
        // BC1: 64 x 32 blocks of 8 bytes; DXT1.
        {128, 0xA1007, 64 * 32 * 8, 0x4, 0x31545844, 0, {}, 0x401008, 0, {}},
        // BC7: the DX10 header, format 98, a 2D texture, one in the array.
        {148, 0xA1007, 64 * 32 * 16, 0x4, 0x30315844, 0, {}, 0x401008, 0, {98, 3, 0, 1, 0}},
        // B8G8R8A8 cube map: masks, a pitch of 256 x 4, every face.
        {128,
         0x2100F,
         1024,
         0x41,
         0,
         32,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         0x401008,
         0xFE00,
         {}},
    };
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        CByteBuffer data(4096);
        ASSERT_TRUE(archive->Read(i, data, failure)) << failure.Text();
        const std::string bytes = fixture::Bytes(data);
        const Expected& e = expected[i];
        // Checked first and fatally: the fixed offsets below are meaningful just when the whole
        // header is there.
        ASSERT_EQ(bytes.size(), e.size + TextureData(files[i]).size());
        EXPECT_EQ(bytes.substr(0, 4), "DDS ");
        EXPECT_EQ(Field32(bytes, 4), 124u);
        EXPECT_EQ(Field32(bytes, 8), e.flags);
        EXPECT_EQ(Field32(bytes, 12), 128u); // height
        EXPECT_EQ(Field32(bytes, 16), 256u); // width
        EXPECT_EQ(Field32(bytes, 20), e.pitch);
        EXPECT_EQ(Field32(bytes, 24), 0u); // depth
        EXPECT_EQ(Field32(bytes, 28), 9u); // mipmaps
        for (size_t at = 32; at < 76; at += 4) {
            EXPECT_EQ(Field32(bytes, at), 0u) << "reserved at " << at;
        }
        // The pixel format block starts with its own size: 76 + 32 = 108, which is where the caps
        // begin.
        EXPECT_EQ(Field32(bytes, 76), 32u);
        EXPECT_EQ(Field32(bytes, 80), e.pixelFlags);
        EXPECT_EQ(Field32(bytes, 84), e.fourCc);
        EXPECT_EQ(Field32(bytes, 88), e.rgbBits);
        for (size_t m = 0; m < 4; ++m) {
            EXPECT_EQ(Field32(bytes, 92 + 4 * m), e.masks[m]) << "mask " << m;
        }
        EXPECT_EQ(Field32(bytes, 108), e.caps);
        EXPECT_EQ(Field32(bytes, 112), e.caps2);
        for (size_t at = 116; at < 128; at += 4) {
            EXPECT_EQ(Field32(bytes, at), 0u) << "at " << at;
        }
        // The size test stands in the loop's condition, so a 128-byte header runs no pass at all.
        // At offset 128 it would already be reading chunk data.
        for (size_t f = 0; e.size > 128 && f < 5; ++f) {
            EXPECT_EQ(Field32(bytes, 128 + 4 * f), e.dx10[f]) << "DX10 field " << f;
        }
    }
}

// One patch to an intact archive: the low bytes of value, as many as width says, written at offset
// at.
struct Damage {
    const char* what;
    size_t at;
    uint64_t value;
    int width;       // bytes of the field
    bool readsFiles; // the archive opens and the damage shows when the files are read
};

// Every count, offset and length pushed past the archive's end, or made absurd, is refused
// with the archive's name (and the file's, once the archive is open).
TEST(Ba2ArchiveTest, DamagedArchivesFailWithTheirName) {
    const CTempFolder folder;
    const std::string path = folder.File("damaged.ba2");
    for (const bool textures : {false, true}) {
        // Kept intact as the source of the offsets and of a fresh copy for each damage, so that
        // damages never add up.
        const ba2::Layout layout =
            ba2::Write(textures ? TextureFiles() : GeneralFiles(), {1, textures});
        const uint64_t size = layout.bytes.size();
        std::vector<Damage> damages;
        // One byte past the end catches a bound that is off by one. 0xFFFFFFFF is -1 when taken as
        // a signed 32-bit number, and 0x7FFFFFFF is the largest such number, so sums made with it
        // in 32 bits overflow.
        for (const uint64_t value : {size + 1, uint64_t{0xFFFFFFFF}, uint64_t{0x7FFFFFFF}}) {
            damages.push_back({"file count", ba2::Layout::kFileCount, value, 4, false});
            damages.push_back({"name table offset", ba2::Layout::kNamesAt, value, 8, false});
            for (const size_t at : layout.offsets) {
                damages.push_back({"a chunk's offset", at, value, 8, true});
            }
            for (const size_t at : layout.packedSizes) {
                damages.push_back({"a chunk's packed size", at, value, 4, true});
            }
        }
        // Offsets 0 and 3 lie inside the file's own header, though they are within the archive.
        // UINT64_MAX wraps round when a length is added to it, so a check of offset + length
        // against the size would let it through.
        damages.push_back({"name table offset", ba2::Layout::kNamesAt, 0, 8, false});
        damages.push_back({"name table offset", ba2::Layout::kNamesAt, 3, 8, false});
        damages.push_back({"name table offset", ba2::Layout::kNamesAt, UINT64_MAX, 8, false});
        damages.push_back({"the version", 4, 2, 4, false});
        damages.push_back({"the type", 8, 0x464D4E47, 4, false}); // GNMF
        damages.push_back({"the type", 8, 0x0A585858, 4, false});
        // The id is stored as the letters BTDX. Adding one to the number changes its lowest byte,
        // which comes first in the file, so B turns into C.
        damages.push_back({"the file id", 0, 0x58445442 + 1, 4, false});
        // An empty name is refused as well as one that runs on: the name table ends the archive,
        // so 65535 bytes from any of these short names go past the end.
        for (const size_t at : layout.nameLengths) {
            damages.push_back({"a name's length", at, 0, 2, false});
            damages.push_back({"a name's length", at, 0xFFFF, 2, false});
        }
        // The last record's chunks then run past the archive's end.
        if (textures) {
            damages.push_back(
                {"a texture's chunk count", layout.chunkCounts.back(), 0xFF, 1, false});
        }
        for (const size_t at : layout.chunkHeaderSizes) {
            damages.push_back({"a texture's chunk header size", at, 16, 2, false});
        }
        // The two lists run in step, one entry per chunk. A packed size of 0 marks a chunk stored
        // plain, so the claim of 1 byte is made for packed chunks alone. It is wrong for each of
        // them, as none of the sources is one byte long.
        for (size_t i = 0; i < layout.unpackedSizes.size(); ++i) {
            damages.push_back(
                {"a chunk's unpacked size", layout.unpackedSizes[i], 0xFFFFFFFF, 4, true});
            if (Field32(layout.Text(), layout.packedSizes[i]) != 0) {
                damages.push_back(
                    {"a packed chunk's unpacked size", layout.unpackedSizes[i], 1, 4, true});
            }
        }
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(textures ? "DX10: " : "GNRL: ") + damage.what + " at " +
                         std::to_string(damage.at) + " = " + std::to_string(damage.value));
            std::vector<uint8_t> bytes = layout.bytes;
            // Low byte first, as the format stores numbers: 0x464D4E47 at offset 8 becomes 47 4E
            // 4D 46, the letters GNMF. A width of 8 also overwrites the upper half of a 64-bit
            // offset.
            for (int i = 0; i < damage.width; ++i) {
                bytes[damage.at + i] = static_cast<uint8_t>(damage.value >> (8 * i));
            }
            std::filesystem::remove(path);
            folder.Write("damaged.ba2", Text(bytes));
            Failure failure;
            const std::unique_ptr<CArchive> archive = OpenArchive(path, failure);
            if (!damage.readsFiles) {
                EXPECT_EQ(archive, nullptr);
                EXPECT_EQ(failure.path, path) << failure.Text();
                EXPECT_FALSE(failure.reason.empty());
                EXPECT_EQ(failure.reason.find('\n'), std::string::npos) << failure.reason;
                continue;
            }
            ASSERT_NE(archive, nullptr) << failure.Text();
            // A damaged chunk spoils its own file while others may still read well, so the loop
            // goes through every file and asks for at least one failure.
            bool failed = false;
            for (size_t i = 0; i < archive->Count(); ++i) {
                CByteBuffer data(4096);
                uint64_t size = 0;
                // Kept apart from the failure of Read so that the two texts can be compared below.
                Failure sized;
                // A size that is not believed is refused before anything is kept for the file.
                const bool believed = archive->UnpackedSize(i, size, sized);
                if (!archive->Read(i, data, failure)) {
                    failed = true;
                    EXPECT_EQ(failure.path, path);
                    // rfind with a start of 0 can match nowhere but at the front, so this asks
                    // whether the reason begins with the file's name.
                    EXPECT_EQ(failure.reason.rfind(archive->Name(i) + ": ", 0), 0u)
                        << failure.Text();
                    // Either the size was believed and Read found the damage later, or both calls
                    // refused for the same reason. In the other branch, a file that reads well
                    // must have had a believable size.
                    EXPECT_TRUE(believed || sized.Text() == failure.Text()) << sized.Text();
                } else {
                    EXPECT_TRUE(believed);
                }
            }
            EXPECT_TRUE(failed);
        }
    }
    // A size less than any file may unpack to but more than its packed bytes can give is not
    // believed: refused before anything is kept for the file.
    ba2::Layout layout = ba2::Write({Texture("t.dds", 71, false, {{"packed", true}})}, {1, true});
    // 100 << 20 is 104857600, claimed for a chunk whose real content is the six bytes of "packed".
    bsa::PutLe32(layout.bytes, layout.unpackedSizes[0], 100 << 20);
    folder.Write("claims.ba2", layout.Text());
    Failure failure;
    const std::unique_ptr<CArchive> archive = OpenArchive(folder.File("claims.ba2"), failure);
    ASSERT_NE(archive, nullptr) << failure.Text();
    uint64_t size = 0;
    EXPECT_FALSE(archive->UnpackedSize(0, size, failure));
    // The packed size is taken from the archive's bytes, because how long the codec's output is
    // for six bytes is not fixed here. Read must then give the same reason as UnpackedSize.
    const std::string reason = "t.dds: an unpacked size of 104857600 bytes from " +
                               std::to_string(Field32(layout.Text(), layout.packedSizes[0])) +
                               " bytes is not possible";
    EXPECT_EQ(failure.reason, reason);
    CByteBuffer data(4096);
    EXPECT_FALSE(archive->Read(0, data, failure));
    EXPECT_EQ(failure.reason, reason);

    // Every cut of a small archive of each type: the name table is last, so none opens.
    for (const bool textures : {false, true}) {
        const std::vector<ba2::File> files =
            textures ? std::vector<ba2::File>{Texture("t.dds", 71, false,
                                                      {{"packed", true}, {"plain", false}})}
                     : std::vector<ba2::File>{{"a.nif", "packed", true}, {"b.nif", "plain", false}};
        const ba2::Layout layout = ba2::Write(files, {1, textures});
        // Starts at 0, an empty file, and stops one byte short of the whole archive, which would
        // open. Each length costs a file and an open, so these archives are kept tiny.
        for (size_t length = 0; length < layout.bytes.size(); ++length) {
            // A new file each time: ext4 writes a file truncated in place back to disk.
            std::filesystem::remove(folder.File("cut.ba2"));
            folder.Write("cut.ba2", Text(std::vector<uint8_t>(layout.bytes.begin(),
                                                              layout.bytes.begin() + length)));
            Failure failure;
            const std::unique_ptr<CArchive> archive = OpenArchive(folder.File("cut.ba2"), failure);
            EXPECT_EQ(archive, nullptr) << length;
            EXPECT_EQ(failure.path, folder.File("cut.ba2")) << length;
        }
    }
}

// A texture found only in a BA2 beside the models, as Fallout 4 keeps them: the check finds it
// there and reads the models a general BA2 holds.
TEST(Ba2ArchiveTest, TheCheckFindsTexturesAndModelsInBa2Archives) {
    const CTempFolder folder;
    // The first reference differs in case from the name in the archive and must still be found.
    // The second exists nowhere, so it gives the missing row.
    datatree::WriteFile(folder.Path() / "meshes/loose.nif",
                        datatree::Gap() + fixture::Ref("Textures\\Only\\InBa2.dds") +
                            datatree::Gap() + fixture::Ref("textures\\nowhere.dds") +
                            datatree::Gap());
    folder.Write(
        "Textures.ba2",
        ba2::Write({Texture("textures\\only\\inba2.dds", 71, false, {{"dxt", true}})}, {1, true})
            .Text());
    // The extension in capitals must be recognised too: the expected rows include the model from
    // this archive.
    folder.Write(
        "Meshes.BA2",
        ba2::Write(
            {{"meshes\\packed.nif",
              datatree::Gap() + fixture::Ref("textures\\only\\inba2.dds") + datatree::Gap(), true}})
            .Text());
    // Turns each texture of each model into one line of text: model, path as the model spells it,
    // status, and the first place it was found. A missing texture has no place, so its line ends
    // at the status.
    struct CRows : ICheckObserver {
        void OnModel(int32_t, int32_t, const CheckedModel& model,
                     const std::vector<CheckedTexture>& textures) override {
            for (const CheckedTexture& texture : textures) {
                rows.push_back(model.name + " " + texture.ref.path + " " +
                               TextureStatusName(texture.status) +
                               (texture.places.empty() ? "" : " " + texture.places[0]));
            }
        }
        std::vector<std::string> rows;
    } rows;
    CheckSummary summary;
    ASSERT_EQ(RunTextureCheck(folder.Path(), {2}, nullptr, &rows, summary), RunDone);
    // Compared as a whole, so the order counts: the loose model comes before the packed one. A
    // model inside an archive is named by the archive, a colon and its path there.
    EXPECT_EQ(rows.rows, (std::vector<std::string>{
                             "meshes/loose.nif Textures\\Only\\InBa2.dds archive Textures.ba2",
                             "meshes/loose.nif textures\\nowhere.dds missing",
                             "Meshes.BA2:meshes\\packed.nif textures\\only\\inba2.dds archive "
                             "Textures.ba2",
                         }));
    EXPECT_EQ(summary.unreadable, 0u);
}

} // namespace
