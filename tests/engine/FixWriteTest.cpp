#include "FixWrite.h"
#include "FixInto.h"

#include "DataTree.h"
#include "FileSizeLimit.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using fixture::CLogRecorder;
using fixture::CTempFolder;

namespace {

// A model whose one path, textures\NAME.tga, has its .dds twin beside it: one proposal each.
std::string TwinModel(const std::string& name, size_t filler = 6) {
    return fixture::Filler(filler) + fixture::Ref("textures\\" + name + ".tga") +
           fixture::Filler(6);
}

std::string FixedModel(const std::string& name, size_t filler = 6) {
    return fixture::Filler(filler) + fixture::Ref("textures\\" + name + ".dds") +
           fixture::Filler(6);
}

// A Data folder of count models, meshes/mNN.nif, each fixable.
void BuildData(const std::string& data, int count) {
    datatree::WriteFile(data + "/textures/t.dds", "DDS");
    for (int i = 0; i < count; ++i) {
        datatree::WriteFile(data + "/meshes/" + std::to_string(i % 3) + "/m" +
                                std::to_string(10 + i) + ".nif",
                            TwinModel("t"));
    }
}

struct FixRun {
    RunResult result = RunFailed;
    std::string log;
    FixSummary summary;
    Failure failure;
};

FixRun Fix(const std::string& data, const std::string& out, int jobs, bool dryRun = false) {
    FixRun run;
    const CLogRecorder log;
    CheckSummary check;
    FixOptions options;
    options.check.jobs = jobs;
    options.dryRun = dryRun;
    run.result = RunFixInto(data, out, options, nullptr, check, run.summary, &run.failure);
    run.log = log.Text();
    return run;
}

// Answers false once model stopAt is done.
class CStopAfter final : public IProgressSink {
public:
    explicit CStopAfter(int32_t stopAt) : m_stopAt(stopAt) {}
    bool OnProgress(int32_t current, int32_t, float fraction) override {
        return !(fraction == 1.0f && current == m_stopAt);
    }

private:
    int32_t m_stopAt;
};

// The plans of a check's models, as a window that lists them makes them.
class CPlans final : public ICheckObserver {
public:
    void OnModel(int32_t, int32_t, const CheckedModel& model,
                 const std::vector<CheckedTexture>& textures) override {
        std::vector<const CheckedTexture*> all;
        for (const CheckedTexture& texture : textures) {
            all.push_back(&texture);
        }
        size_t unfixed = 0;
        plans.push_back(PlanFix(model, all, unfixed));
    }
    std::vector<FixPlan> plans;
};

// A model whose proposed path changed between the check and the fix is named and left out;
// one that changed elsewhere is fixed as it now stands.
TEST(FixWriteTest, AModelChangedSinceTheCheckIsLeftOut) {
    const CTempFolder folder;
    const std::string data = folder.File("Data");
    const auto model = [](const std::string& path, char filler) {
        return fixture::Filler(6, filler) + fixture::Ref(path) + fixture::Filler(6);
    };
    datatree::WriteFile(data + "/meshes/a.nif", model("textures\\twin.tga", '\xEE'));
    datatree::WriteFile(data + "/meshes/b.nif", model("textures\\twin.tga", '\xEE'));
    datatree::WriteFile(data + "/textures/twin.dds", "DDS");
    CPlans plans;
    CheckSummary check;
    ASSERT_EQ(RunTextureCheck(data, CheckOptions(2), nullptr, &plans, check), RunDone);
    datatree::WriteFile(data + "/meshes/a.nif", model("textures\\TWIN.tga", '\xEE'));
    datatree::WriteFile(data + "/meshes/b.nif", model("textures\\twin.tga", '\xEF'));
    const CLogRecorder log;
    FixSummary summary;
    ASSERT_EQ(RunFixPlans(plans.plans, folder.File("Out"), {2, false}, nullptr, summary), RunDone);
    EXPECT_EQ(summary.models, 1u);
    EXPECT_EQ(summary.fixed, 1u);
    EXPECT_EQ(summary.refused, 1u);
    EXPECT_NE(log.Text().find("meshes/a.nif\nModel left out: it changed since the check read it."),
              std::string::npos)
        << log.Text();
    EXPECT_FALSE(std::filesystem::exists(folder.File("Out/meshes/a.nif")));
    EXPECT_EQ(folder.Read("Out/meshes/b.nif"), model("textures\\twin.dds", '\xEF'));
}

// A plan writes the proposals of every path that leads nowhere the game looks, by offset, and
// counts those that have none.
TEST(FixWriteTest, APlanTakesTheProposalsOfEveryPathThatLeadsNowhere) {
    const auto texture = [](TextureStatus status, uint32_t offset, const char* fix) {
        CheckedTexture made;
        made.status = status;
        made.ref = {std::string("old") + std::to_string(offset), offset, 0};
        made.fix.path = fix;
        return made;
    };
    const std::vector<CheckedTexture> textures{
        texture(TextureStatus::Unloaded, 90, "u.dds"), texture(TextureStatus::Loose, 10, ""),
        texture(TextureStatus::Missing, 50, "m.dds"),  texture(TextureStatus::Missing, 60, ""),
        texture(TextureStatus::Prefixed, 20, "p.dds"), texture(TextureStatus::Archive, 30, ""),
        texture(TextureStatus::Unloaded, 70, "")};
    std::vector<const CheckedTexture*> all;
    for (const CheckedTexture& made : textures) {
        all.push_back(&made);
    }
    CheckedModel model;
    model.name = "meshes/a.nif";
    size_t unfixed = 0;
    const FixPlan plan = PlanFix(model, all, unfixed);
    EXPECT_EQ(unfixed, 2u);
    EXPECT_EQ(plan.model.name, "meshes/a.nif");
    ASSERT_EQ(plan.table.size(), 3u);
    EXPECT_EQ(plan.table[0].path, "p.dds");
    EXPECT_EQ(plan.table[1].path, "m.dds");
    EXPECT_EQ(plan.table[2].path, "u.dds");
    EXPECT_EQ(plan.old, (std::vector<std::string>{"old20", "old50", "old90"}));
}

// Every number of jobs writes the same files and logs the same lines, in the check's order.
TEST(FixWriteTest, EveryNumberOfJobsWritesTheSameModelsAndLog) {
    const CTempFolder folder;
    const std::string data = folder.File("Data");
    BuildData(data, 40);
    const FixRun one = Fix(data, folder.File("Out1"), 1);
    ASSERT_EQ(one.result, RunDone) << one.log;
    EXPECT_EQ(one.summary.models, 40u);
    EXPECT_EQ(one.summary.fixed, 40u);
    EXPECT_NE(one.log.find("meshes/0/m10.nif\n  textures\\t.tga => textures\\t.dds\n"
                           "meshes/0/m13.nif\n"),
              std::string::npos)
        << one.log;
    for (const int jobs : {2, 6}) {
        const std::string out = "Out" + std::to_string(jobs);
        const FixRun many = Fix(data, folder.File(out), jobs);
        ASSERT_EQ(many.result, RunDone) << many.log;
        std::string expected = one.log;
        for (size_t at = expected.find("Out1"); at != std::string::npos;
             at = expected.find("Out1", at)) {
            expected.replace(at, 4, out);
        }
        EXPECT_EQ(many.log, expected) << jobs << " jobs";
        for (int i = 0; i < 40; ++i) {
            const std::string name =
                "/meshes/" + std::to_string(i % 3) + "/m" + std::to_string(10 + i) + ".nif";
            EXPECT_EQ(folder.Read(out + name), FixedModel("t")) << name;
        }
    }
}

// A second fix into the same folder replaces what the first wrote; a dry run writes nothing.
TEST(FixWriteTest, AFixWrittenBeforeIsReplacedAndADryRunWritesNothing) {
    const CTempFolder folder;
    const std::string data = folder.File("Data");
    BuildData(data, 3);
    datatree::WriteFile(folder.File("Out/meshes/0/m10.nif"), "an older fix");
    const FixRun dry = Fix(data, folder.File("Out"), 2, true);
    ASSERT_EQ(dry.result, RunDone) << dry.log;
    EXPECT_EQ(dry.summary.models, 3u);
    EXPECT_NE(dry.log.find("Models to write: 3; paths fixed: 3;"), std::string::npos) << dry.log;
    EXPECT_EQ(folder.Read("Out/meshes/0/m10.nif"), "an older fix");
    EXPECT_FALSE(folder.Exists("Out/meshes/1"));
    const FixRun run = Fix(data, folder.File("Out"), 2);
    ASSERT_EQ(run.result, RunDone) << run.log;
    EXPECT_EQ(folder.Read("Out/meshes/0/m10.nif"), FixedModel("t"));
    EXPECT_EQ(folder.Read("Out/meshes/1/m11.nif"), FixedModel("t"));
}

// A link in the fix folder, where a model's folder or file goes, could lead back into the Data
// folder: the model is left out, named, and what the link leads to is unchanged.
TEST(FixWriteTest, ALinkInTheFixFolderIsNeverWrittenThrough) {
    const CTempFolder folder;
    const std::string data = folder.File("Data");
    BuildData(data, 3);
    std::filesystem::create_directories(folder.File("Out/meshes"));
    std::filesystem::create_directory_symlink(data + "/meshes/0", folder.File("Out/meshes/0"));
    std::filesystem::create_directories(folder.File("Out/meshes/1"));
    std::filesystem::create_symlink(data + "/meshes/1/m11.nif",
                                    folder.File("Out/meshes/1/m11.nif"));
    for (const int jobs : {1, 4}) {
        const FixRun run = Fix(data, folder.File("Out"), jobs);
        ASSERT_EQ(run.result, RunDone) << run.log;
        EXPECT_EQ(run.summary.models, 1u);
        EXPECT_EQ(run.summary.refused, 2u);
        EXPECT_NE(run.log.find("Model left out: \"" + folder.File("Out/meshes/0") +
                               "\" is a link or a file, not a folder.\n"),
                  std::string::npos)
            << run.log;
        EXPECT_NE(run.log.find("Model left out: \"" + folder.File("Out/meshes/1/m11.nif") +
                               "\" is a link or no regular file.\n"),
                  std::string::npos)
            << run.log;
        EXPECT_EQ(folder.Read("Data/meshes/0/m10.nif"), TwinModel("t"));
        EXPECT_EQ(folder.Read("Data/meshes/1/m11.nif"), TwinModel("t"));
        EXPECT_EQ(folder.Read("Out/meshes/2/m12.nif"), FixedModel("t"));
    }
}

// A model that cannot be written ends the run as a batch ends: the models before stay
// written, the log names the one that failed and why, and nothing after it is written, also
// what workers wrote ahead.
TEST(FixWriteTest, AModelThatCannotBeWrittenEndsTheRunWithTheOnesBeforeWritten) {
    for (const int jobs : {1, 4}) {
        const CTempFolder folder;
        const std::string data = folder.File("Data");
        datatree::WriteFile(data + "/textures/t.dds", "DDS");
        datatree::WriteFile(data + "/meshes/a.nif", TwinModel("t"));
        datatree::WriteFile(data + "/meshes/b.nif", TwinModel("t", 8192));
        for (const char* name : {"c", "d", "e", "f"}) {
            datatree::WriteFile(data + "/meshes/" + name + ".nif", TwinModel("t"));
        }
        FixRun run;
        {
            const CFileSizeLimit limit(4096);
            ASSERT_TRUE(limit.Set());
            run = Fix(data, folder.File("Out"), jobs);
        }

        EXPECT_EQ(run.result, RunFailed) << run.log;
        EXPECT_EQ(run.failure.path, folder.File("Out/meshes/b.nif"));
        EXPECT_EQ(run.summary.models, 1u);
        EXPECT_NE(run.log.find("meshes/b.nif\n  textures\\t.tga => textures\\t.dds\n"),
                  std::string::npos)
            << run.log;
        EXPECT_EQ(run.log.find("meshes/c.nif"), std::string::npos) << run.log;
        EXPECT_EQ(folder.Read("Out/meshes/a.nif"), FixedModel("t"));
        EXPECT_FALSE(folder.Exists("Out/meshes/b.nif"));
        EXPECT_FALSE(folder.Exists("Out/meshes/c.nif"));
        EXPECT_FALSE(folder.Exists("Out/meshes/f.nif"));
    }
}

// Stop between two models: those before are written and counted, the log ends as a stopped
// run ends.
TEST(FixWriteTest, AStopEndsTheRunBetweenTwoModels) {
    const CTempFolder folder;
    const std::string data = folder.File("Data");
    BuildData(data, 9);
    CPlans plans;
    CheckSummary check;
    ASSERT_EQ(RunTextureCheck(data, CheckOptions(2), nullptr, &plans, check), RunDone);
    CStopAfter stop(2);
    FixRun run;
    {
        const CLogRecorder log;
        run.result = RunFixPlans(plans.plans, folder.File("Out"), {3, false}, &stop, run.summary);
        run.log = log.Text();
    }
    EXPECT_EQ(run.result, RunCancelled) << run.log;
    EXPECT_EQ(run.summary.models, 3u);
    const std::string ending = "Models written: 3; paths fixed: 3; paths left without a proposal: "
                               "0; models left out: 0.\n\nAborted.\n";
    ASSERT_GE(run.log.size(), ending.size());
    EXPECT_EQ(run.log.substr(run.log.size() - ending.size()), ending) << run.log;
    size_t written = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.File("Out"))) {
        written += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(written, 3u);
}

// A check stopped while models are written ends the writing too; whatever was written by then
// is named in the log, never kept quiet.
TEST(FixWriteTest, AStoppedCheckStopsTheWritingAndNamesWhatWasWritten) {
    const CTempFolder folder;
    const std::string data = folder.File("Data");
    BuildData(data, 60);
    CStopAfter stop(30);
    const CLogRecorder log;
    CheckSummary check;
    FixSummary summary;
    FixOptions options;
    options.check.jobs = 4;
    EXPECT_EQ(RunFixInto(data, folder.File("Out"), options, &stop, check, summary), RunCancelled);
    size_t written = 0;
    if (std::filesystem::exists(folder.File("Out"))) {
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(folder.File("Out"))) {
            if (entry.is_regular_file()) {
                ++written;
                const std::string name =
                    std::filesystem::relative(entry.path(), folder.File("Out")).string();
                EXPECT_NE(log.Text().find(name + "\n  textures\\t.tga => textures\\t.dds\n"),
                          std::string::npos)
                    << name << "\n"
                    << log.Text();
            }
        }
    }
    EXPECT_EQ(written, summary.models);
    EXPECT_LT(written, 60u);
}

} // namespace
