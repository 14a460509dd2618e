/*
 * Checks that batch gives the same result with several jobs as with one: exit status, log,
 * standard error and files. ExpectSameAsOneJob runs a -j1 baseline and repeats it with more jobs
 * from a fresh destination, on models from MakeModels that the rules match in different ways.
 * Other tests start the built program as a process of its own, in order to limit its file size,
 * send it signals in the middle of a run or measure its peak memory. There the log is held against
 * the files on disk, or the peak against a bound worked out from the file sizes.
 */
#include "CliFixture.h"
#include "CliProcess.h"
#include "Corpus.h"
#include "FolderBatch.h"
#include "NifRewriter.h"

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

using fixture::Filler;
using fixture::Ref;

namespace {

// The rules work on each other's results: "textures\m1.tga" becomes "textures\m1.dds" and then
// "Textures\m1.dds". The last rule makes a path two characters longer, so rewritten files also
// change in size. The signal tests pass these nine strings one by one, so an added rule has to be
// added there too.
const std::vector<std::string> kRules = {"--end",       ".tga",       ".dds",
                                         "--beginning", "textures\\", "Textures\\",
                                         "--anywhere",  "Bronze",     "BronzeXX"};

// Models of different sizes, some matched by the rules and some not; a few large enough for
// the scanner's progress ticks.
void MakeModels(const fixture::CTempFolder& dir, const std::string& folder, int count) {
    fs::create_directories(dir.File(folder));
    for (int i = 0; i < count; ++i) {
        // The filler varies between 0 and 499 bytes: 37 for model 1, 481 for model 13 and 18 for
        // model 14.
        std::string model = "NIF" + Filler(static_cast<size_t>(i * 37 % 500));
        // The two conditions overlap to give four kinds of model: m001 has the texture alone, m021
        // the large filler with the Bronze path alone, m007 both, and m003 neither, so that no
        // rule changes it. Several tests choose their files by these remainders.
        if (i % 3 != 0) {
            model += Ref("textures\\m" + std::to_string(i) + ".tga") + Filler(5);
        }
        if (i % 7 == 0) {
            model += Filler(300000) + Ref("meshes\\Bronze.dds");
        }
        model += Filler(3);
        char name[32];
        // Three digits make the order of the names the order of the numbers, up to 999. The tests
        // rely on this when they reason about which files come before a failure.
        std::snprintf(name, sizeof name, "/m%03d.nif", i);
        dir.Write(folder + name, model);
    }
}

// Every file under folder with its bytes, by relative path.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    // A dry run creates no destination, and the iterator would throw on a missing folder, so a
    // missing one counts as empty.
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        // This test follows links, so a link to a file is recorded with the bytes of its target. A
        // link that leads nowhere ends up as "<other>".
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[relative] = {std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        } else {
            files[relative] = "<" + std::string(entry.is_directory() ? "dir" : "other") + ">";
        }
    }
    return files;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class JobsTest : public clifixture::CliTest {
protected:
    struct Outcome {
        int status;
        std::string log;
        std::string err;
        std::map<std::string, std::string> files;
    };

    // Runs batch from source into destination with jobs and the options; the log and the
    // standard error name the destination as DEST.
    Outcome Batch(const std::string& source, const std::string& destination, const char* jobs,
                  std::vector<std::string> options) {
        std::vector<std::string> args = {"batch", P(source), P(destination), jobs};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), kRules.begin(), kRules.end());
        Outcome outcome;
        outcome.status = Run(args);
        // Runs that are compared write to different folders, so the folder's path has to go from
        // the text before the logs can be equal.
        outcome.log = Replaced(Out(), P(destination), "DEST");
        outcome.err = Replaced(Err(), P(destination), "DEST");
        outcome.files = Files(P(destination));
        return outcome;
    }

    // The destination starts as a copy of start when one is given; in place, it is a copy of
    // the source.
    void ExpectSameAsOneJob(const std::string& source, std::vector<std::string> options,
                            bool inPlace = false, const std::string& start = "") {
        const std::string one = inPlace ? "one" : "out-one";
        const std::string many = inPlace ? "many" : "out-many";
        const std::string first = inPlace ? source : start;
        // Each run needs the same starting state, or it would meet the files of the run before.
        // Without a folder to copy, the destination stays missing and batch has to create it.
        const auto reset = [&](const std::string& destination) {
            fs::remove_all(P(destination));
            if (!first.empty()) {
                // Links are copied as links. Those in these tests have relative targets, so a
                // copied link points into the copy and not back to the source.
                fs::copy(P(first), P(destination),
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks);
            }
        };
        reset(one);
        // In place, source and destination are the same copy, and the original source stays as it
        // was for the runs that follow.
        const Outcome expected = Batch(inPlace ? one : source, one, "-j1", options);
        for (const char* jobs : {"-j2", "-j5", "-j16"}) {
            SCOPED_TRACE(jobs);
            reset(many);
            const Outcome actual = Batch(inPlace ? many : source, many, jobs, options);
            EXPECT_EQ(actual.status, expected.status);
            EXPECT_EQ(actual.log, Replaced(expected.log, P(one), P(many)));
            EXPECT_EQ(actual.err, Replaced(expected.err, P(one), P(many)));
            EXPECT_EQ(actual.files, expected.files);
        }
        // Both folders go, so that a test can call this method again with other options.
        fs::remove_all(P(one));
        fs::remove_all(P(many));
    }
};

TEST_F(JobsTest, AnyNumberOfJobsGivesTheLogFilesAndStatusOfOne) {
    MakeModels(m_dir, "flat", 60);
    // No model lies directly in "tree", so the -r cases have to go down into sub-folders. The
    // names repeat from folder to folder, and the relative paths in Files keep them apart.
    MakeModels(m_dir, "tree/a", 12);
    MakeModels(m_dir, "tree/a/b", 9);
    MakeModels(m_dir, "tree/c", 5);
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"flat", {}},
        {"flat, only modified", {"--only-modified"}},
        {"flat, ignoring case", {"-i"}},
        {"tree", {"-r"}},
        {"tree, only modified, dry run", {"-r", "--only-modified", "-n"}},
    };
    for (const auto& [name, options] : cases) {
        SCOPED_TRACE(name);
        // The start of the case's name chooses the folder, so a new case has to begin with "flat"
        // or be meant for "tree".
        ExpectSameAsOneJob(std::string(name).starts_with("flat") ? "flat" : "tree", options);
    }
}

TEST_F(JobsTest, AFailingFileInTheMiddleEndsTheRunAsWithOneJob) {
    MakeModels(m_dir, "flat", 40);
    // With several jobs, models after m020 may be in work before its failure is known. They still
    // must not reach the destination.
    WriteFile("flat/m020.nif", ""); // cannot be read
    fs::remove(P("flat/m030.nif"));
    fs::create_directory(P("flat/m030.nif")); // a folder named like a model
    ExpectSameAsOneJob("flat", {});
    const Outcome outcome = Batch("flat", "out", "-j8", {});
    EXPECT_EQ(outcome.status, kExitFailed);
    EXPECT_TRUE(outcome.log.ends_with("m020.nifFatal error: Faild to read file \"" +
                                      P("flat/m020.nif") + "\"!\n"))
        << outcome.log;
    // These are m000 to m019. Files also counts unknown names, so a temporary file left behind
    // would make the number wrong.
    EXPECT_EQ(outcome.files.size(), 20u) << "no later file is written, nothing else is left";
    EXPECT_EQ(outcome.files.count("m019.nif"), 1u);
}

TEST_F(JobsTest, InPlaceWithLinksEachFileIsRewrittenOnce) {
    MakeModels(m_dir, "src", 30);
    fs::create_symlink("m001.nif", P("src/m001-link.nif"));
    fs::create_hard_link(P("src/m002.nif"), P("src/m025-hard.nif"));
    ExpectSameAsOneJob("src", {}, true);
    ExpectSameAsOneJob("src", {"-r"}, true);
}

TEST_F(JobsTest, ExistingFilesAndLinksInTheDestinationAsWithOneJob) {
    MakeModels(m_dir, "src", 20);
    fs::create_directory(P("start"));
    WriteFile("start/m003.nif", "an older output, replaced");
    ::chmod(P("start/m003.nif").c_str(), 0600);
    // Written through: the link's target is created, and its own turn passes it over.
    fs::create_symlink("m007.nif", P("start/m005.nif"));
    // m009 holds no reference that the rules match, as 9 can be divided by 3 but not by 7. The
    // call with --only-modified is therefore a different case for this name from the call without
    // it.
    fs::create_directory(P("start/m009.nif")); // cannot be replaced
    ExpectSameAsOneJob("src", {}, false, "start");
    ExpectSameAsOneJob("src", {"--only-modified"}, false, "start");
}

TEST_F(JobsTest, AWriteThatFailsEndsTheRunAsWithOneJob) {
    // Under a file size limit the larger models cannot be written, wherever they are written.
    MakeModels(m_dir, "src", 30);
    // By the rule in MakeModels m000 would carry 300000 bytes of filler and break the limit at
    // once. With a small one in its place, m007 is the first model over 200000 bytes, and seven
    // files come before the failure.
    WriteFile("src/m000.nif", "NIF" + Ref("textures\\a.tga") + Filler(3)); // the first is small
    std::map<std::string, std::pair<int, std::string>> runs;
    for (const char* jobs : {"-j1", "-j4"}) {
        fs::remove_all(P("out"));
        fs::create_directory(P("out"));
        clitest::SpawnOptions options;
        options.fileSizeLimit = 200000;
        clitest::CCliProcess process({"batch", P("src"), P("out"), jobs, "--end", ".tga", ".dds"},
                                     options);
        const int status = process.Finish();
        runs[jobs] = {status, process.Out() + "|" + process.Err()};
        // Status, both outputs and the number of files left are gathered in one value, so a single
        // comparison covers them all.
        runs[jobs].second += "|" + std::to_string(Files(P("out")).size());
    }
    EXPECT_TRUE(clitest::ExitedWith(runs["-j1"].first, kExitFailed));
    EXPECT_EQ(runs["-j4"], runs["-j1"]);
    // m006 has no reference to change and is copied. m007 logs its change first and then fails in
    // the write, so the error comes after the line with the new path.
    EXPECT_NE(runs["-j1"].second.find("m006.nif copied.\n"
                                      "m007.nif\n  textures\\m7.tga => textures\\m7.dds\n"
                                      "Fatal error: could write output file"),
              std::string::npos)
        << runs["-j1"].second;
}

TEST_F(JobsTest, OneJobAgreesWithTheWindowsFolderRun) {
    MakeModels(m_dir, "src", 25);
    fs::create_symlink("m004.nif", P("src/m004-link.nif"));
    fs::create_directory(P("engine"));
    fixture::CLogRecorder recorder;
    // The same three rules in the same order as kRules, since the order affects the result.
    std::vector<ReplacementRule> rules = {{".tga", ".dds", End},
                                          {"textures\\", "Textures\\", Beginning},
                                          {"Bronze", "BronzeXX", Anywhere}};
    CNifRewriter rewriter(nullptr);
    rewriter.SetReferencePause(std::chrono::milliseconds(0));
    ASSERT_EQ(rewriter.ProcessFolder(P("src"), P("engine"), rules, false), RunChanged);
    const std::string engineLog = recorder.Text();
    // The engine's log has been copied by now, so nothing logged from here on can get into the
    // text to compare.
    SetLogSink(nullptr);
    // Both destinations exist before their runs. A line about a created folder would name the
    // destination, which Batch replaces in one log but not in the other.
    fs::create_directory(P("cli"));
    for (const char* jobs : {"-j1", "-j6"}) {
        SCOPED_TRACE(jobs);
        // The folder is not emptied between the two runs, so the one with six jobs writes over the
        // files of the first and still has to give the same log.
        const Outcome outcome = Batch("src", "cli", jobs, {});
        // The engine's run ends with its closing line, the command line's log with it.
        EXPECT_TRUE(engineLog.ends_with("Operation completed successfully.\n")) << engineLog;
        EXPECT_EQ(outcome.log, engineLog);
        EXPECT_EQ(outcome.files, Files(P("engine")));
    }
}

TEST_F(JobsTest, CorpusModelsGiveTheSameResultWithAnyNumberOfJobs) {
    VARNHOLD_SKIP_WITHOUT_CORPUS();
    fs::create_directories(P("mixed"));
    int copied = 0;
    for (int round = 0; round < 3; ++round) {
        for (const auto& entry : fs::directory_iterator(corpus::Folder())) {
            if (entry.path().extension() == ".nif") {
                // The number of the round in front of the name keeps the three copies of a model
                // apart. More than 30 copies means that the corpus needs at least 11 models.
                fs::copy_file(entry.path(), P("mixed/" + std::to_string(round) + "-" +
                                              entry.path().filename().string()));
                ++copied;
            }
        }
    }
    ASSERT_GT(copied, 30);
    ExpectSameAsOneJob("mixed", {});
    ExpectSameAsOneJob("mixed", {"--only-modified", "-i"});
}

// The names of the files whose entries the log holds: "NAME\n  ..." or "NAME copied.\n".
std::set<std::string> LoggedFiles(const std::string& log) {
    std::set<std::string> names;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) {
            end = log.size();
        }
        const std::string line = log.substr(start, end - start);
        // Lines about a reference begin with two spaces and the closing lines with a capital, so
        // the leading "m" picks out the files. It holds only for models named as in MakeModels.
        if (line.starts_with("m") && line.find(".nif") != std::string::npos) {
            names.insert(line.substr(0, line.find(".nif") + 4));
        }
        start = end + 1;
    }
    return names;
}

TEST_F(JobsTest, ASignalAtAnyMomentLeavesExactlyTheFilesLogged) {
    MakeModels(m_dir, "src", 200);
    ASSERT_EQ(Batch("src", "expected", "-j1", {}).status, kExitOk);
    const auto expected = Files(P("expected"));
    // A fixed seed repeats the same delays, although the moment in the run that a delay hits still
    // varies with the machine.
    std::mt19937 random(20261222);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int stoppedEarly = 0;
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        fs::remove_all(P("out"));
        fs::create_directory(P("out"));
        // The signal changes with a period of three and the number of jobs with one of two, so
        // each signal meets both numbers of jobs.
        const int signal = signals[trial % 3];
        clitest::CCliProcess process({"batch", P("src"), P("out"), trial % 2 == 0 ? "-j4" : "-j2",
                                      kRules[0], kRules[1], kRules[2], kRules[3], kRules[4],
                                      kRules[5], kRules[6], kRules[7], kRules[8]});
        // Every fourth at once, the others once the run has begun (its first file is logged),
        // somewhere from there to near its end.
        if (trial % 4 != 0) {
            process.WaitFor("m000.nif");
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        }
        process.Signal(signal);
        const int status = process.Finish();
        // A trial can end in three ways: killed by the signal itself, stopped by the program with
        // 128 plus the signal's number (130 for SIGINT), or finished before the signal had any
        // effect. The checks below hold for both of the last two.
        if (WIFSIGNALED(status)) {
            // It came before the program had set up its handlers: nothing may have happened.
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(process.Out(), "");
            EXPECT_TRUE(Files(P("out")).empty());
            continue;
        }
        const auto written = Files(P("out"));
        std::set<std::string> names;
        for (const auto& [name, bytes] : written) {
            names.insert(name);
            // A temporary file or other unknown name would make at() throw and so fail the test. A
            // file cut short fails the comparison.
            EXPECT_EQ(bytes, expected.at(name)) << name << " is complete";
        }
        // The sets must agree in both directions: no file without its log entry, and no entry
        // without its file.
        EXPECT_EQ(names, LoggedFiles(process.Out())) << process.Out();
        if (clitest::ExitedWith(status, 128 + signal)) {
            ++stoppedEarly;
            EXPECT_TRUE(process.Out().ends_with("\nAborted.\n")) << process.Out();
        } else {
            EXPECT_TRUE(clitest::ExitedWith(status, kExitOk)) << clitest::DescribeStatus(status);
            EXPECT_EQ(written.size(), expected.size());
        }
    }
    // Trials that end before or after the run say little about stopping, so at least four have to
    // hit it in the middle.
    EXPECT_GT(stoppedEarly, 3) << "too few signals came during a run";
}

// SIGQUIT ends the program at once: an in-place run with jobs leaves every file either as it
// was or rewritten and logged, and no temporary name.
TEST_F(JobsTest, QuitAtAnyMomentLeavesNoTemporaryNameAndOnlyLoggedFilesChanged) {
    MakeModels(m_dir, "orig", 200);
    ASSERT_EQ(Batch("orig", "expected", "-j1", {}).status, kExitOk);
    const auto original = Files(P("orig"));
    const auto expected = Files(P("expected"));
    std::mt19937 random(20261225);
    int stoppedEarly = 0;
    for (int trial = 0; trial < 16; ++trial) {
        SCOPED_TRACE(trial);
        fs::remove_all(P("out"));
        // Without options, fs::copy takes the files of a folder but does not go into sub-folders,
        // which is enough for the flat "orig". Each trial needs new originals, because the run
        // changes them in place.
        fs::copy(P("orig"), P("out"));
        clitest::CCliProcess process({"batch", P("out"), P("out"), trial % 2 == 0 ? "-j4" : "-j1",
                                      kRules[0], kRules[1], kRules[2], kRules[3], kRules[4],
                                      kRules[5], kRules[6], kRules[7], kRules[8]});
        // Once the first file is logged the program is at work, so each trial here sends its
        // signal after the start.
        process.WaitFor("m000.nif");
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        process.Signal(SIGQUIT);
        const int status = process.Finish();
        const std::set<std::string> logged = LoggedFiles(process.Out());
        std::set<std::string> changed;
        for (const auto& [name, bytes] : Files(P("out"))) {
            // This comes before the lookup in original, which throws on an unknown name, so that a
            // leftover is reported by name first.
            EXPECT_FALSE(name.starts_with(".varnhold-")) << name << " was left behind";
            if (bytes != original.at(name)) {
                EXPECT_EQ(bytes, expected.at(name)) << name << " is complete";
                changed.insert(name);
            }
        }
        // A logged file whose rules changed nothing keeps its bytes.
        for (const std::string& name : changed) {
            EXPECT_EQ(logged.count(name), 1u) << name << " was written but not logged";
        }
        if (clitest::ExitedWith(status, 128 + SIGQUIT)) {
            ++stoppedEarly;
        }
    }
    EXPECT_GT(stoppedEarly, 3) << "too few signals came during a run";
}

// Runs the built program with its output thrown away and returns its peak resident memory.
long PeakKilobytes(std::vector<std::string> args, int& status) {
    // execv wants the program's path as the first argument. The insertion has to be done before
    // the pointers are collected, since it can move the strings.
    args.insert(args.begin(), VARNHOLD_CLI);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    // If execv returns, it has failed. _exit then ends the child without running the test
    // program's exit handlers or flushing its copied buffers, and the caller sees status 127.
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // wait4 reports on this one child, whereas getrusage for children would give the largest of
    // all those waited for so far. On Linux ru_maxrss is in KiB and also covers the time between
    // fork and execv, so a test should not hold much memory itself when it calls this.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

TEST_F(JobsTest, FilesInFlightStayWithinTheMemoryBudget) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory makes the figure meaningless";
#endif
    // Eight models of 32 MiB: eight workers holding one each would take 512 MiB.
    constexpr size_t kSize = 32u << 20;
    fs::create_directory(P("big"));
    for (int i = 0; i < 8; ++i) {
        const std::string path = P("big/m" + std::to_string(i) + ".nif");
        WriteFile("big/m" + std::to_string(i) + ".nif", "NIF" + Ref("textures\\a.tga") + Filler(3));
        // Growing the file appends zero bytes behind the reference, so the test never holds 32 MiB
        // of model in its own memory.
        fs::resize_file(path, kSize);
    }
    int status = 0;
    const long peak =
        PeakKilobytes({"batch", P("big"), P("out"), "-j8", "--end", ".tga", ".dds"}, status);
    EXPECT_TRUE(clitest::ExitedWith(status, kExitOk)) << clitest::DescribeStatus(status);
    // Files reads all the outputs into the test's memory, so it belongs after the measured run.
    EXPECT_EQ(Files(P("out")).size(), 8u);
    // Twice the largest file, the budget, and room for the program itself.
    const long bound = static_cast<long>((2 * kSize + kBatchMemoryBudget) >> 10) + 48 * 1024;
    EXPECT_LT(peak, bound) << "peak " << peak << " KiB";
}

// A rewritten file goes out in pieces from the file read: a replace, and a batch over files
// that exist already, take about once the file, also when a path grows.
TEST_F(JobsTest, RewritingAFileTakesAboutOnceItsSize) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory makes the figure meaningless";
#endif
    constexpr size_t kSize = 96u << 20;
    for (const char* name : {"big/a.nif", "big/b.nif", "out/a.nif", "out/b.nif"}) {
        WriteFile(name, "NIF" + Ref("textures\\a.tga") + Filler(3));
        fs::resize_file(P(name), kSize);
    }
    // The program itself, and a little to spare.
    const long bound = static_cast<long>((kSize + kSize / 8) >> 10) + 16 * 1024;
    int status = 0;
    long peak =
        PeakKilobytes({"replace", P("big/a.nif"), P("one.nif"), "0=textures\\ab.dds"}, status);
    EXPECT_TRUE(clitest::ExitedWith(status, kExitOk)) << clitest::DescribeStatus(status);
    // "textures\a.tga" has 14 characters and the new path 15, so the file grows by one byte and
    // everything behind the path moves. The batch below has the same effect by replacing "a.tga"
    // with "ab.dds".
    EXPECT_EQ(fs::file_size(P("one.nif")), kSize + 1);
    EXPECT_LT(peak, bound) << "replace: peak " << peak << " KiB";
    peak = PeakKilobytes({"batch", P("big"), P("out"), "-j1", "--end", "a.tga", "ab.dds"}, status);
    EXPECT_TRUE(clitest::ExitedWith(status, kExitOk)) << clitest::DescribeStatus(status);
    EXPECT_EQ(fs::file_size(P("out/b.nif")), kSize + 1);
    EXPECT_LT(peak, bound) << "batch: peak " << peak << " KiB";
}

TEST_F(JobsTest, OneHugeModelAmongSmallOnesTakesTwiceItsSizeAndTheBudgetAtMost) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory makes the figure meaningless";
#endif
    constexpr size_t kHuge = 100u << 20;
    MakeModels(m_dir, "mixed", 40);
    // Replaces the small m020, so that the huge model comes up halfway through the run, when the
    // other workers have small models to deal with.
    WriteFile("mixed/m020.nif", "NIF" + Ref("textures\\huge.tga") + Filler(3));
    fs::resize_file(P("mixed/m020.nif"), kHuge);
    int status = 0;
    const long peak =
        PeakKilobytes({"batch", P("mixed"), P("out"), "-j15", "--end", ".tga", ".dds"}, status);
    EXPECT_TRUE(clitest::ExitedWith(status, kExitOk)) << clitest::DescribeStatus(status);
    EXPECT_EQ(Files(P("out")).size(), 40u);
    // Twice 100 MiB and 48 MiB make 253952 KiB, to which the budget is added. The number of jobs
    // has no part in the bound.
    const long bound = static_cast<long>((2 * kHuge + kBatchMemoryBudget) >> 10) + 48 * 1024;
    EXPECT_LT(peak, bound) << "peak " << peak << " KiB";
}

} // namespace
