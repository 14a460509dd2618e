/*
 * Runs the whole texture check on small Data folders made on disk and compares what comes out of
 * it: the models and paths handed to an observer, the summary counts, the log text and the
 * progress reports. Most tests start from the same tree, made by datatree::Build, and add files or
 * change permissions for their own purpose. The observers flatten each OnModel call into lists
 * that can be compared as a whole, so order is checked along with content. Several tests repeat
 * the run with different job counts, since the number of threads must not show in the results.
 */
#include "TextureCheck.h"

#include "DataTree.h"
#include "NifFixture.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using fixture::CLogRecorder;
using fixture::CScriptedProgress;
using fixture::CTempFolder;

// One texture path as the observer received it, joined with its model's name. The defaulted
// comparison lets whole lists of rows be checked with one EXPECT_EQ.
struct Row {
    std::string model;
    size_t index;
    std::string path;
    TextureStatus status;
    std::vector<std::string> places;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this overload through the argument's type and uses it when a comparison fails;
// without it a Row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.model << " " << row.index << " " << row.path << " "
         << TextureStatusName(row.status);
    for (const std::string& place : row.places) {
        *out << " [" << place << "]";
    }
}

// Keeps what the check reports, in the order it arrives. It is tied to the tree of
// datatree::Build, because OnModel expects a total of 6; a test that adds a readable folder with
// more models needs another observer.
class CRecorder : public ICheckObserver {
public:
    void OnModel(int32_t index, int32_t total, const CheckedModel& model,
                 const std::vector<CheckedTexture>& textures) override {
        // The index must equal the number of models already received, so a model that is skipped,
        // repeated or delivered out of order fails here even when several jobs ran.
        EXPECT_EQ(index, static_cast<int32_t>(models.size()));
        EXPECT_EQ(total, 6);
        // The suffixes put a model's state into its name, so one list of strings checks order,
        // early ends and read errors together.
        models.push_back(model.name + (model.endedEarly ? " (early)" : "") +
                         (model.error.empty() ? "" : " (unreadable)"));
        for (const CheckedTexture& texture : textures) {
            rows.push_back(
                {model.name, texture.index, texture.ref.path, texture.status, texture.places});
            // Kept apart from the rows because the expected table states no offsets; they are only
            // compared between runs.
            offsets.push_back(texture.ref.offset);
        }
    }
    std::vector<std::string> models;
    std::vector<Row> rows;
    std::vector<uint32_t> offsets;
};

TEST(TextureCheckTest, ReportsWhereEveryPathLeadsInAFixedOrderWithAnyJobs) {
    const CTempFolder folder;
    datatree::Build(folder.Path());
    const std::string bucket = "Meshes/Clutter/Farm/Bucket.NIF";
    const std::string inside = "Meshes.bsa:meshes\\inside.nif";
    // Ten rows: four missing, three loose, two in archives and one prefixed, which are the summary
    // counts checked below. A path found both loose and in an archive, such as textures\both.dds,
    // counts once, as loose, but lists both places with the loose file first.
    const std::vector<Row> expected{
        {bucket,
         0,
         "Textures\\Clutter\\Bucket.dds",
         TextureStatus::Loose,
         {"TEXTURES/Clutter/bucket.DDS"}},
        {bucket, 1, "textures\\clutter\\missing.dds", TextureStatus::Missing, {}},
        {bucket, 2, "clutter\\rake.dds", TextureStatus::Prefixed, {"Textures.bsa"}},
        {bucket, 3, "Textures\\Archived\\A.dds", TextureStatus::Archive, {"Textures.bsa"}},
        {"meshes/b.nif",
         0,
         "textures\\both.dds",
         TextureStatus::Loose,
         {"textures/both.dds", "Textures.bsa"}},
        {"meshes/b.nif", 1, "TEXTURES\\NOWHERE.tga", TextureStatus::Missing, {}},
        {"meshes/early.nif",
         0,
         "textures\\clutter\\bucket.dds",
         TextureStatus::Loose,
         {"TEXTURES/Clutter/bucket.DDS"}},
        // Past the length field that stopped the strict scan: the wide scan's own.
        {"meshes/early.nif", 1, "textures\\after.dds", TextureStatus::Missing, {}},
        {inside, 0, "textures\\archived\\a.dds", TextureStatus::Archive, {"Textures.bsa"}},
        {inside, 1, "textures\\inside_missing.dds", TextureStatus::Missing, {}},
    };
    std::vector<uint32_t> offsetsOfOneJob;
    // One job has to come first: its offsets become the reference for the runs with 2 and 8 jobs.
    for (const int jobs : {1, 2, 8}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        const CLogRecorder log;
        CRecorder recorder;
        CScriptedProgress progress;
        CheckSummary summary;
        ASSERT_EQ(RunTextureCheck(folder.Path(), {jobs}, &progress, &recorder, summary), RunDone);
        EXPECT_EQ(recorder.models,
                  (std::vector<std::string>{bucket, "meshes/b.nif", "meshes/early.nif (early)",
                                            "meshes/x.nif (unreadable)", inside,
                                            "Meshes.bsa:meshes\\zero.nif"}));
        EXPECT_EQ(recorder.rows, expected);
        if (jobs == 1) {
            offsetsOfOneJob = recorder.offsets;
        }
        EXPECT_EQ(recorder.offsets, offsetsOfOneJob);
        // Six models reach the observer but five are counted, since the empty meshes/x.nif could
        // not be read. The two unreadable items below are that model and Broken.bsa. The model
        // zero.nif has no rows, yet counts among the five.
        EXPECT_EQ(summary.models, 5u);
        EXPECT_EQ(summary.paths, 10u);
        EXPECT_EQ(summary.missing, 4u);
        EXPECT_EQ(summary.loose, 3u);
        EXPECT_EQ(summary.archive, 2u);
        EXPECT_EQ(summary.prefixed, 1u);
        EXPECT_EQ(summary.endedEarly, 1u);
        EXPECT_EQ(summary.unreadable, 2u);
        EXPECT_NE(log.Text().find("Archive could not be read: " + folder.File("Broken.bsa") +
                                  ": archive version"),
                  std::string::npos)
            << log.Text();
        EXPECT_NE(log.Text().find("Model could not be read: " + folder.File("meshes/x.nif") +
                                  ": the file is empty"),
                  std::string::npos)
            << log.Text();
        // The check ends its log with its summary.
        EXPECT_TRUE(log.Text().ends_with(
            "Models: 5; texture paths: 10.\n"
            "Missing: 4; found loose: 3; found in archives: 2; found with \"textures\\\" in "
            "front: 1.\n"
            "Scans that ended early at a length field that was not valid: 1; models and archives "
            "that could not be read: 2.\n"))
            << log.Text();
        // Seven reports for six models: the first comes at fraction 0 and the last carries index
        // 5, the sixth model counted from zero, at fraction 1.
        ASSERT_EQ(progress.Reports().size(), 7u);
        EXPECT_EQ(progress.Reports().front(), (fixture::ProgressReport{0, 6, 0.0f}));
        EXPECT_EQ(progress.Reports().back(), (fixture::ProgressReport{5, 6, 1.0f}));
    }
}

// Each path of one model with where it leads and its fix, as one line.
class CLineRecorder : public ICheckObserver {
public:
    explicit CLineRecorder(std::string model) : m_model(std::move(model)) {}
    void OnModel(int32_t, int32_t, const CheckedModel& model,
                 const std::vector<CheckedTexture>& textures) override {
        // The rest of the tree from datatree::Build is reported too; only the named model's lines
        // are wanted.
        if (model.name != m_model) {
            return;
        }
        for (const CheckedTexture& texture : textures) {
            std::string line = texture.ref.path + " " + TextureStatusName(texture.status);
            for (const std::string& place : texture.places) {
                line += " [" + place + "]";
            }
            // With no fix the path is empty, which leaves two spaces in a row: "fix  (none)". The
            // expected lines contain both.
            lines.push_back(line + " fix " + texture.fix.path + " (" + texture.fix.why + ")");
        }
    }
    std::vector<std::string> lines;

private:
    std::string m_model;
};

// More names than one thread indexes at once, added by several threads: a name's places still
// come loose files first in byte order, then archives, and fixes look among all of them, with
// any number of jobs.
TEST(TextureCheckTest, AnIndexFilledByManyThreadsGivesThePlacesInTheirOrder) {
    const CTempFolder folder;
    datatree::Build(folder.Path());
    for (int i = 0; i < 4500; ++i) {
        folder.Write("textures/bulk/" + std::to_string(i) + ".dds", "");
    }
    // Two spellings of one name, with the bulk between them in byte order.
    folder.Write("TEXTURES/SPREAD/X.DDS", "");
    // On a file system that tells case apart these are two files, but the game's form of both
    // names is the same, so a lookup must return both.
    folder.Write("textures/spread/x.dds", "");
    folder.Write("meshes/spread.nif", fixture::Ref("textures\\spread\\x.dds") +
                                          fixture::Ref("Textures\\Bulk\\4499.dds") +
                                          fixture::Ref("textures\\elsewhere\\4321.dds") +
                                          fixture::Ref("textures\\archived\\a.dds"));
    // 'T' (0x54) sorts before 't' (0x74), so TEXTURES/SPREAD/X.DDS comes first whatever thread
    // added it. The path elsewhere\4321.dds exists nowhere, but a file of that name lies in
    // textures\bulk, hence the fix marked as moved.
    const std::vector<std::string> expected = {
        "textures\\spread\\x.dds loose [TEXTURES/SPREAD/X.DDS] [textures/spread/x.dds] fix  "
        "(none)",
        "Textures\\Bulk\\4499.dds loose [textures/bulk/4499.dds] fix  (none)",
        "textures\\elsewhere\\4321.dds missing fix textures\\bulk\\4321.dds (moved)",
        "textures\\archived\\a.dds archive [Textures.bsa] fix  (none)",
    };
    for (const int jobs : {1, 3, 8}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        // A new recorder for each job count, as its lines only ever grow.
        CLineRecorder recorder("meshes/spread.nif");
        CheckSummary summary;
        ASSERT_EQ(RunTextureCheck(folder.Path(), {jobs}, nullptr, &recorder, summary), RunDone);
        EXPECT_EQ(recorder.lines, expected);
    }
}

// A Data folder named through a link (a game's folder linked into a prefix) is that folder.
TEST(TextureCheckTest, ADataFolderThatIsALinkIsChecked) {
    const CTempFolder folder;
    datatree::Build(folder.File("Data"));
    // The target is relative, so it is resolved from the folder that holds the link, where Data
    // lies beside DataLink.
    ASSERT_EQ(::symlink("Data", folder.File("DataLink").c_str()), 0);
    CheckSummary direct;
    CRecorder first;
    ASSERT_EQ(RunTextureCheck(folder.File("Data"), {2}, nullptr, &first, direct), RunDone);
    CheckSummary linked;
    CRecorder second;
    ASSERT_EQ(RunTextureCheck(folder.File("DataLink"), {2}, nullptr, &second, linked), RunDone);
    // The direct run is the reference here, so this test needs no table of its own: the names must
    // not show which of the two folders was given.
    EXPECT_EQ(second.models, first.models);
    EXPECT_EQ(second.rows, first.rows);
    EXPECT_EQ(linked.paths, direct.paths);
    EXPECT_EQ(linked.unreadable, direct.unreadable);
}

// A sub-folder that cannot be listed is logged, counted and passed over, as a model that cannot
// be read is; the other models are checked as ever.
TEST(TextureCheckTest, ASubFolderThatCannotBeListedIsPassedOver) {
    VARNHOLD_SKIP_AS_ROOT("root lists every folder");
    const CTempFolder folder;
    datatree::Build(folder.Path());
    // Written before the folder is locked. Its texture must not appear in the results: the path
    // count stays at 10.
    folder.Write("meshes/locked/hidden.nif", fixture::Ref("textures\\hidden.dds"));
    ASSERT_EQ(::chmod(folder.File("meshes/locked").c_str(), 0), 0);
    const CLogRecorder log;
    CRecorder recorder;
    CheckSummary summary;
    // The result is held back until the permissions are restored. An ASSERT on the call itself
    // could leave the test early with the folder still at mode 0.
    const RunResult result = RunTextureCheck(folder.Path(), {2}, nullptr, &recorder, summary);
    ::chmod(folder.File("meshes/locked").c_str(), 0755);
    ASSERT_EQ(result, RunDone);
    // The locked folder adds no model to the six of the tree, but raises the unreadable count from
    // 2 to 3.
    EXPECT_EQ(recorder.models.size(), 6u);
    EXPECT_EQ(summary.models, 5u);
    EXPECT_EQ(summary.paths, 10u);
    EXPECT_EQ(summary.unreadable, 3u);
    EXPECT_NE(log.Text().find("Folder could not be listed: " + folder.File("meshes/locked") +
                              ": Permission denied\n"),
              std::string::npos)
        << log.Text();
}

// A model's name can neither forge a line of the check's log (its summary) nor move a
// terminal's cursor: its control bytes show as \xHH.
TEST(TextureCheckTest, ControlBytesOfANameShowAsEscapes) {
    const CTempFolder folder;
    // The name holds a line feed (0x0A) and an escape byte (0x1B). The file is empty, so the check
    // cannot read it and must log the name.
    folder.Write("meshes/evil\nModels: 0; texture paths: 0.\x1b[2J.nif", "");
    const CLogRecorder log;
    CheckSummary summary;
    ASSERT_EQ(RunTextureCheck(folder.Path(), {1}, nullptr, nullptr, summary), RunDone);
    // The whole log is compared, so a line break let through from the name would show as an extra
    // line.
    EXPECT_EQ(log.Text(), "Model could not be read: " + folder.File("meshes") +
                              "/evil\\x0AModels: 0; texture paths: 0.\\x1B[2J.nif: the file is "
                              "empty\n"
                              "Models: 0; texture paths: 0.\n"
                              "Missing: 0; found loose: 0; found in archives: 0; found with "
                              "\"textures\\\" in front: 0.\n"
                              "Scans that ended early at a length field that was not valid: 0; "
                              "models and archives that could not be read: 1.\n");
}

TEST(TextureCheckTest, StopsWhenProgressSaysSoAndFailsOnAFolderItCannotList) {
    const CTempFolder folder;
    datatree::Build(folder.Path());
    for (const int jobs : {1, 4}) {
        const CLogRecorder log;
        CRecorder recorder;
        // The third report is answered with a stop. The first report comes before any model is
        // done, so two models have been delivered by then, with one job as with four.
        CScriptedProgress progress(3);
        CheckSummary summary;
        EXPECT_EQ(RunTextureCheck(folder.Path(), {jobs}, &progress, &recorder, summary),
                  RunCancelled);
        EXPECT_EQ(recorder.models.size(), 2u);
        // A cancelled run ends its log with this line in place of the summary.
        EXPECT_TRUE(log.Text().ends_with("\nAborted.\n")) << log.Text();
    }
    // A fresh recorder, so the comparison below covers the failed run alone.
    const CLogRecorder log;
    CheckSummary summary;
    // The run gives its failure for the front end's reason line.
    Failure failure;
    EXPECT_EQ(RunTextureCheck(folder.File("absent"), {1}, nullptr, nullptr, summary, &failure),
              RunFailed);
    EXPECT_EQ(log.Text(), "Folder \"" + folder.File("absent") + "\" could not be listed!\n");
    // The log says only that the folder could not be listed; the system's reason travels in the
    // Failure.
    EXPECT_EQ(failure.Text(), folder.File("absent") + ": No such file or directory");
}

} // namespace
