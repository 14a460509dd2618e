#include "FolderBatch.h"

#include "NifFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using fixture::CLogRecorder;
using fixture::CTempFolder;
using fixture::Filler;
using fixture::Ref;

namespace {

// Records what a batch tells, from whichever thread it tells it.
class CRecorder : public IProgressSink, public IBatchObserver {
public:
    bool OnProgress(int32_t current, int32_t total, float fraction) override {
        const std::lock_guard lock(m_mutex);
        m_reports.push_back({current, total, fraction});
        // The reports of a file come while it has its turn, or once it is done.
        if (current != m_turn && !(fraction == 0.0f && current == m_turn - 1)) {
            m_bOutOfTurn = true;
        }
        return true;
    }
    void OnFileBegin(int32_t index, int32_t total, const std::string& name) override {
        const std::lock_guard lock(m_mutex);
        m_events.push_back("begin " + std::to_string(index) + "/" + std::to_string(total) + " " +
                           name);
        m_turn = index;
    }
    void OnFileEnd(int32_t index) override {
        const std::lock_guard lock(m_mutex);
        m_events.push_back("end " + std::to_string(index));
        m_turn = index + 1;
    }

    std::vector<fixture::ProgressReport> m_reports;
    std::vector<std::string> m_events;
    int32_t m_turn = 0;
    bool m_bOutOfTurn = false;

private:
    std::mutex m_mutex;
};

// Many small models in a tree, each with paths the rule changes.
class FolderBatchTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(m_folder.File("src").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(m_folder.File("src/sub").c_str(), 0755), 0);
        for (int i = 0; i < 40; ++i) {
            const std::string folder = i % 2 == 0 ? "src/" : "src/sub/";
            m_folder.Write(folder + "m" + std::to_string(100 + i) + ".nif",
                           Filler(3) + Ref("textures\\a" + std::to_string(i) + ".dds") + Filler(i) +
                               Ref("Textures\\b.dds") + Filler(2));
        }
    }

    CTempFolder m_folder;
};

TEST_F(FolderBatchTest, ReportsComeInFileOrderWhateverTheJobs) {
    std::vector<std::string> logs;
    for (const int jobs : {1, 3, 8}) {
        SCOPED_TRACE(jobs);
        CLogRecorder log;
        CRecorder recorder;
        BatchOptions options;
        options.recursive = true;
        options.jobs = jobs;
        ReplacementRule rule{"textures\\", "tex\\", Beginning};
        rule.ignoreCase = true;
        const std::string dest = m_folder.File("out" + std::to_string(jobs));
        ASSERT_EQ(::mkdir(dest.c_str(), 0755), 0);
        EXPECT_EQ(RunFolderBatch(m_folder.File("src"), dest, {rule}, options, &recorder, &recorder),
                  RunChanged);
        ASSERT_EQ(recorder.m_events.size(), 80u);
        for (int32_t i = 0; i < 40; ++i) {
            EXPECT_EQ(recorder.m_events[2 * i].rfind("begin " + std::to_string(i) + "/40 ", 0), 0u);
            EXPECT_EQ(recorder.m_events[2 * i + 1], "end " + std::to_string(i));
        }
        // Names are relative paths in byte order: the flat files, then the sub-folder's.
        EXPECT_EQ(recorder.m_events[0], "begin 0/40 m100.nif");
        EXPECT_EQ(recorder.m_events[40], "begin 20/40 sub/m101.nif");
        EXPECT_FALSE(recorder.m_bOutOfTurn);
        ASSERT_FALSE(recorder.m_reports.empty());
        EXPECT_EQ(recorder.m_reports.front(), (fixture::ProgressReport{0, 40, 0.0f}));
        EXPECT_EQ(recorder.m_reports.back(), (fixture::ProgressReport{39, 40, 0.0f}));
        EXPECT_EQ(m_folder.Read("out" + std::to_string(jobs) + "/sub/m101.nif"),
                  Filler(3) + Ref("tex\\a1.dds") + Filler(1) + Ref("tex\\b.dds") + Filler(2));
        logs.push_back(log.Text());
    }
    // The log names the folder it created, so only its other lines are compared.
    for (std::string& text : logs) {
        text = text.substr(text.find(".\n") + 2);
    }
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_EQ(logs[2], logs[0]);
}

// A run on a thread of its own logs to that thread's sink; a line another thread logs during
// the run (the window's, when an image is picked on another tab) lands in that thread's sink.
TEST_F(FolderBatchTest, ALineLoggedOnAnotherThreadDuringARunStaysInThatThreadsSink) {
    // Holds the run at its fifth report until this thread has logged.
    class CMidRun : public IProgressSink {
    public:
        bool OnProgress(int32_t, int32_t, float) override {
            if (++m_reports == 5) {
                m_reached.set_value();
                m_logged.get_future().wait();
            }
            return true;
        }
        std::atomic<int> m_reports{0};
        std::promise<void> m_reached;
        std::promise<void> m_logged;
    };
    ASSERT_EQ(::mkdir(m_folder.File("out").c_str(), 0755), 0);
    const CLogRecorder window;
    CMidRun progress;
    BatchOptions options;
    options.recursive = true;
    options.jobs = 3;
    std::string runLog;
    RunResult result = RunFailed;
    std::thread runner([&] {
        const CLogRecorder log;
        result = RunFolderBatch(m_folder.File("src"), m_folder.File("out"),
                                {{"textures\\", "tex\\", Beginning}}, options, &progress);
        runLog = log.Text();
    });
    progress.m_reached.get_future().wait();
    LogPrintf("picked on another tab\n");
    progress.m_logged.set_value();
    runner.join();
    EXPECT_EQ(result, RunChanged);
    EXPECT_EQ(window.Text(), "picked on another tab\n");
    EXPECT_EQ(runLog.find("picked"), std::string::npos) << runLog;
    EXPECT_NE(runLog.find("sub/m139.nif\n"), std::string::npos) << runLog;
}

// A name can neither forge a line of the log nor move a terminal's cursor: its control bytes
// show as \xHH, in the file's own lines and in the failure that names it.
TEST(FolderBatchNamesTest, ControlBytesOfANameShowAsEscapes) {
    CTempFolder folder;
    const std::string cursor = "a\x1b[2J.nif";
    const std::string forged = "b\nModels: 0; texture paths: 0.nif";
    folder.Write("src/" + cursor, Filler(3) + Ref("textures\\a.dds") + Filler(2));
    folder.Write("src/" + forged, "");
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        const std::string out = "out" + std::to_string(jobs);
        ASSERT_EQ(::mkdir(folder.File(out).c_str(), 0755), 0);
        CLogRecorder log;
        BatchOptions options;
        options.jobs = jobs;
        EXPECT_EQ(RunFolderBatch(folder.File("src"), folder.File(out),
                                 {{"textures\\", "tex\\", Beginning}}, options, nullptr),
                  RunFailed);
        EXPECT_EQ(log.Text(), "a\\x1B[2J.nif\n  textures\\a.dds => tex\\a.dds\n"
                              "b\\x0AModels: 0; texture paths: 0.nif"
                              "Fatal error: Faild to read file \"" +
                                  folder.File("src") +
                                  "/b\\x0AModels: 0; texture paths: 0.nif\"!\n");
        // The file itself keeps its name.
        EXPECT_TRUE(folder.Exists(out + "/" + cursor));
    }
}

// A batch writing new files into a folder first removes the temporary names a killed writer
// left there; a dry run removes nothing.
TEST_F(FolderBatchTest, AWritingRunRemovesAbandonedTemporaryNames) {
    CLogRecorder log;
    for (const int jobs : {1, 3}) {
        for (const bool dryRun : {true, false}) {
            SCOPED_TRACE(std::to_string(jobs) + (dryRun ? " dry" : ""));
            const std::string out = "out" + std::to_string(jobs) + (dryRun ? "d" : "");
            m_folder.Write(out + "/.varnhold-Ab3xY9", "left by a killed writer");
            BatchOptions options;
            options.jobs = jobs;
            options.dryRun = dryRun;
            EXPECT_EQ(RunFolderBatch(m_folder.File("src"), m_folder.File(out),
                                     {{"textures\\", "tex\\", Beginning}}, options, nullptr),
                      RunChanged);
            EXPECT_EQ(m_folder.Exists(out + "/.varnhold-Ab3xY9"), dryRun);
        }
    }
}

// The steps before a run: the folder texts and the destination, created or, dry, only checked.
// A folder that is not one, or cannot be made, gives the system's reason.
TEST_F(FolderBatchTest, PreparingTheFolders) {
    CLogRecorder log;
    const std::string src = m_folder.File("src");
    m_folder.Write("file", "not a folder");
    struct Case {
        std::string source;
        std::string dest;
        bool dryRun;
        bool prepared;
        std::string line;
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"", "x", false, false, "No source directory specified!\n", ""},
        {m_folder.File("none"), "x", false, false,
         "Source directory \"" + m_folder.File("none") + "\" is not a directory!\n",
         m_folder.File("none") + ": No such file or directory"},
        {src, "", false, false, "No destination directory specified!\n", ""},
        {src, src, false, true, "", ""},
        {src, m_folder.File("dry"), true, true,
         "Created directory \"" + m_folder.File("dry") + "\".\n", ""},
        {src, m_folder.File("a/b"), true, false,
         "Destination directory \"" + m_folder.File("a/b") + "\" could not be created!\n",
         m_folder.File("a/b") + ": No such file or directory"},
        {src, m_folder.File("a/b"), false, false,
         "Destination directory \"" + m_folder.File("a/b") + "\" could not be created!\n",
         m_folder.File("a/b") + ": No such file or directory"},
        {src, m_folder.File("file"), false, false,
         "Destination directory \"" + m_folder.File("file") + "\" could not be created!\n",
         m_folder.File("file") + ": Not a directory"},
        {src, m_folder.File("made"), false, true,
         "Created directory \"" + m_folder.File("made") + "\".\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log.Clear();
        Failure failure;
        EXPECT_EQ(PrepareBatchFolders(c.source, c.dest, c.dryRun, {}, &failure), c.prepared);
        EXPECT_EQ(log.Text(), c.line);
        EXPECT_EQ(failure.Text(), c.failure);
    }
    EXPECT_FALSE(m_folder.Exists("dry"));
    EXPECT_TRUE(m_folder.Exists("made"));
    // A no to the question ends the checks without a line and without the folder.
    log.Clear();
    EXPECT_FALSE(PrepareBatchFolders(src, m_folder.File("asked"), false, [] { return false; }));
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(m_folder.Exists("asked"));
}

} // namespace
