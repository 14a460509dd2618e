#include "FixInto.h"

#include "DataTree.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

using fixture::CLogRecorder;
using fixture::CTempFolder;

namespace {

// Calls change once, when the check has read its last model.
class CChangeAfterCheck final : public IProgressSink {
public:
    explicit CChangeAfterCheck(std::function<void()> change) : m_change(std::move(change)) {}
    bool OnProgress(int32_t current, int32_t total, float fraction) override {
        if (fraction == 1.0f && current + 1 == total && m_change) {
            m_change();
            m_change = nullptr;
        }
        return true;
    }

private:
    std::function<void()> m_change;
};

// A model whose proposed path changed between the check and the fix is named and left out;
// one that changed elsewhere is fixed as it now stands.
TEST(FixIntoTest, AModelChangedSinceTheCheckIsLeftOut) {
    const CTempFolder folder;
    const std::string data = folder.File("Data");
    const auto model = [](const std::string& path, char filler) {
        return fixture::Filler(6, filler) + fixture::Ref(path) + fixture::Filler(6);
    };
    datatree::WriteFile(data + "/meshes/a.nif", model("textures\\twin.tga", '\xEE'));
    datatree::WriteFile(data + "/meshes/b.nif", model("textures\\twin.tga", '\xEE'));
    datatree::WriteFile(data + "/textures/twin.dds", "DDS");
    CChangeAfterCheck change([&] {
        datatree::WriteFile(data + "/meshes/a.nif", model("textures\\TWIN.tga", '\xEE'));
        datatree::WriteFile(data + "/meshes/b.nif", model("textures\\twin.tga", '\xEF'));
    });
    const CLogRecorder log;
    CheckSummary check;
    FixSummary summary;
    FixOptions options;
    options.check.jobs = 2;
    ASSERT_EQ(RunFixInto(data, folder.File("Out"), options, &change, check, summary), RunDone);
    EXPECT_EQ(summary.models, 1u);
    EXPECT_EQ(summary.fixed, 1u);
    EXPECT_EQ(summary.refused, 1u);
    EXPECT_NE(log.Text().find("meshes/a.nif\nModel left out: it changed since the check read it."),
              std::string::npos)
        << log.Text();
    EXPECT_FALSE(std::filesystem::exists(folder.File("Out/meshes/a.nif")));
    EXPECT_EQ(folder.Read("Out/meshes/b.nif"), model("textures\\twin.dds", '\xEF'));
}

// An OUT that cannot be created fails the run, saying why; nothing is written.
TEST(FixIntoTest, AFolderThatCannotBeCreatedFailsTheRun) {
    const CTempFolder folder;
    const std::string data = folder.File("Data");
    datatree::WriteFile(data + "/meshes/a.nif",
                        fixture::Filler(6) + fixture::Ref("textures\\twin.tga"));
    datatree::WriteFile(data + "/textures/twin.dds", "DDS");
    datatree::WriteFile(folder.File("file"), "not a folder");
    const CLogRecorder log;
    CheckSummary check;
    FixSummary summary;
    Failure failure;
    EXPECT_EQ(
        RunFixInto(data, folder.File("file/Out"), FixOptions(), nullptr, check, summary, &failure),
        RunFailed);
    EXPECT_EQ(failure.path, folder.File("file/Out"));
    EXPECT_NE(failure.error, 0);
    EXPECT_EQ(summary.models, 0u);
}

} // namespace
