// A made-up kind of archive, linked in with a table of kinds of this program's own in place of
// the engine's: its one row is all that opening, the check and extraction need to read it.
#include "ArchiveExtract.h"
#include "ArchiveFormats.h"
#include "Ba2Archive.h"
#include "BsaArchive.h"
#include "OpenArchive.h"
#include "TextureCheck.h"

#include "DataTree.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// "FAKE\n", then a line "NAME=BYTES" for each file.
class CFakeArchive final : public CArchive {
public:
    // Reads the whole file into memory and splits it there, so the later calls work from m_files
    // alone. On a failed read it returns null with the reason in failure.
    static std::unique_ptr<CArchive> Open(CArchiveFile file, Failure& failure) {
        std::string text(file.Size(), '\0');
        if (!file.ReadAt(0, reinterpret_cast<uint8_t*>(text.data()), text.size())) {
            failure = file.Fail("cannot be read");
            return nullptr;
        }
        // The constructor is private, which std::make_unique could not reach.
        std::unique_ptr<CFakeArchive> archive(new CFakeArchive(std::move(file)));
        // Skips the five bytes of "FAKE\n". They have to be there already: substr throws on a text
        // shorter than that.
        std::istringstream lines(text.substr(5));
        for (std::string line; std::getline(lines, line);) {
            // The first equals sign divides the line, so a file's bytes may hold more of them but
            // a name may not. A line feed cannot be part of either.
            const size_t equals = line.find('=');
            archive->m_files.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
        return archive;
    }
    size_t Count() const override { return m_files.size(); }
    void NameOf(size_t index, std::string& name) const override { name = m_files[index].first; }
    bool UnpackedSize(size_t index, uint64_t& size, Failure&) const override {
        size = m_files[index].second.size();
        return true;
    }

private:
    explicit CFakeArchive(CArchiveFile file) : CArchive(std::move(file)) {}
    bool Unpack(size_t index, CByteBuffer& data, Failure& failure) const override {
        const std::string& bytes = m_files[index].second;
        // Room has to be made in data before the copy. When that is refused nothing is copied, and
        // the failure handed to Allocate goes back to the caller.
        if (!Allocate(index, bytes.size(), data, failure)) {
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), data.GetData());
        return true;
    }

    // Name and bytes in the order of the lines; the index that the overrides take is the position
    // here.
    std::vector<std::pair<std::string, std::string>> m_files;
};

} // namespace

// Stands outside the unnamed namespace so that the engine's calls link to it.
std::span<const ArchiveFormat> ArchiveFormats() {
    // Static, because the span returned only points at the rows. The BSA mark is given with its
    // length, since its fourth byte is a zero at which a plain literal would be cut short.
    static const ArchiveFormat kFormats[] = {
        {"BSA", std::string_view("BSA\0", 4), ".bsa", &CBsaArchive::Open},
        {"BA2", "BTDX", ".ba2", &CBa2Archive::Open},
        {"FAKE", "FAKE\n", ".fak", &CFakeArchive::Open},
    };
    return kFormats;
}

namespace {

using fixture::CTempFolder;

TEST(ArchiveFormatTest, AKindOfArchiveIsOneRowToOpeningTheCheckAndExtraction) {
    const CTempFolder folder;
    // One reference is to a texture that the archive holds in other letter case, the other to one
    // that is nowhere, so the check has both a find and a miss to report.
    const std::string model = datatree::Gap() + fixture::Ref("textures\\fake.dds") +
                              datatree::Gap() + fixture::Ref("textures\\gone.dds") +
                              datatree::Gap();
    folder.Write("Data/Fake.fak", "FAKE\nmeshes\\fake.nif=" + model + "\ntextures\\Fake.DDS=DDS\n");
    datatree::WriteFile(folder.Path() / "Data/meshes/loose.nif",
                        datatree::Gap() + fixture::Ref("Textures\\fake.dds") + datatree::Gap());

    Failure failure;
    const std::unique_ptr<CArchive> archive = OpenArchive(folder.File("Data/Fake.fak"), failure);
    ASSERT_NE(archive, nullptr) << failure.Text();
    ASSERT_EQ(archive->Count(), 2u);
    EXPECT_EQ(archive->Name(1), "textures\\Fake.DDS");
    // The ending is known from the new row too, whatever its case.
    EXPECT_TRUE(IsArchiveName("Other.FAK"));

    struct CRows : ICheckObserver {
        void OnModel(int32_t, int32_t, const CheckedModel& model,
                     const std::vector<CheckedTexture>& textures) override {
            for (const CheckedTexture& texture : textures) {
                rows.push_back(model.name + " " + texture.ref.path + " " +
                               TextureStatusName(texture.status));
            }
        }
        std::vector<std::string> rows;
    } rows;
    CheckSummary summary;
    ASSERT_EQ(RunTextureCheck(folder.File("Data"), {1}, nullptr, &rows, summary), RunDone);
    // The loose model comes first and is named by its path with slashes; an archived one has its
    // archive's name and a colon in front and keeps its backslashes.
    EXPECT_EQ(rows.rows, (std::vector<std::string>{
                             "meshes/loose.nif Textures\\fake.dds archive",
                             "Fake.fak:meshes\\fake.nif textures\\fake.dds archive",
                             "Fake.fak:meshes\\fake.nif textures\\gone.dds missing",
                         }));

    // Comes after the check, because the extracted file lies in the data folder and would be one
    // more loose model there.
    EXPECT_TRUE(ExtractArchivedFile(folder.File("Data/Fake.fak"), "MESHES/FAKE.NIF",
                                    folder.File("Data/meshes/fake.nif")));
    EXPECT_EQ(folder.Read("Data/meshes/fake.nif"), model);

    // The same text under two names: an ending found in the table has the reason name that kind
    // alone, while an unknown one has it list the kinds of all three rows in their order.
    folder.Write("plain.fak", "plain text");
    folder.Write("plain.txt", "plain text");
    EXPECT_EQ(OpenArchive(folder.File("plain.fak"), failure), nullptr);
    EXPECT_EQ(failure.reason, "not a FAKE archive");
    EXPECT_EQ(OpenArchive(folder.File("plain.txt"), failure), nullptr);
    EXPECT_EQ(failure.reason, "not a BSA, BA2 or FAKE archive");
}

} // namespace
