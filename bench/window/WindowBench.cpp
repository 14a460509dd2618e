// The window's runs against the engine alone, offscreen, in one process:
//
//   varnhold_window_bench [--files N] [--runs N] [--case NAME]
//
// The models are copies of the corpus models ($VARNHOLD_CORPUS, else the project's default
// folder), or generated model-like files when there is no corpus. Each case prints its
// medians and their ratio. The settings go to a throwaway folder.
#include "WindowBench.h"

#include "NifLikeData.h"
#include "ToolApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

// Ties the name that --case takes to the function it runs. The main function goes through the
// table from top to bottom, so this order is also the order of the printed results.
struct NamedCase {
    const char* name;
    BenchCase run;
};

// A new case adds its line here.
constexpr NamedCase kCases[] = {
    {"multi", &MultiRunCase},
    {"multi-paused", &MultiPausedCase},
    {"single", &SingleListCase},
    {"check-list", &CheckListCase},
};

// A set and non-empty VARNHOLD_CORPUS wins over the built-in default. A folder that does not exist
// comes back as an empty string, which MakeModels takes as the sign to generate its files.
QString CorpusFolder() {
    const QByteArray set = qgetenv("VARNHOLD_CORPUS");
    const QString folder =
        set.isEmpty() ? QStringLiteral(VARNHOLD_DEFAULT_CORPUS) : QFile::decodeName(set);
    return QDir(folder).exists() ? folder : QString();
}

// files models in folder: the corpus models in turn, else generated ones of a typical
// corpus model's size.
bool MakeModels(const QString& folder, int files) {
    MakeEmptyFolder(folder);
    const QString corpus = CorpusFolder();
    QStringList models;
    if (!corpus.isEmpty()) {
        models = QDir(corpus).entryList({QStringLiteral("*.nif")}, QDir::Files, QDir::Name);
    }
    // The numbers are padded to five digits, as in model00007.nif, so that sorting by name gives
    // the order of creation up to model99999.nif. Corpus models repeat in a cycle: with 3 of them
    // and 5 files the copies are of models 0, 1, 2, 0 and 1.
    for (int i = 0; i < files; ++i) {
        const QString target =
            QDir(folder).filePath(QStringLiteral("model%1.nif").arg(i, 5, 10, QLatin1Char('0')));
        if (!models.isEmpty()) {
            if (!QFile::copy(QDir(corpus).filePath(models[i % models.size()]), target)) {
                return false;
            }
            continue;
        }
        // The last argument runs from 1 up to the number of files, so it differs for each model
        // and is never zero.
        const NifLikeData data = MakeNifLikeData(32 * 1024, 4096, static_cast<uint32_t>(i + 1));
        if (!WriteFile(target, data.bytes)) {
            return false;
        }
    }
    std::printf("%d models from %s\n", files,
                corpus.isEmpty() ? "generated data" : qPrintable(corpus));
    return true;
}

// Takes its own copy because it sorts. The vector must not be empty, which main ensures by
// refusing a run count below 1. For 3, 1, 2 the result is 2; for 4, 1, 3, 2 it is (2 + 3) / 2 =
// 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Timing {
    double wall = 0; // seconds on the clock
    double cpu = 0;  // seconds of processor time of the whole process, every thread counted
};

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Preparation happens before either clock is read. The processor clock is read outside the wall
// clock at both ends, since the values in the braces are evaluated from left to right.
Timing TimeOnce(const BenchSide& side) {
    side.prepare();
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    side.run();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            ProcessCpuSeconds() - cpuStart};
}

} // namespace

// Everything below the folder is lost, so pass only folders the benchmark owns. mkpath makes
// missing parents too, so no caller has to create them first.
void MakeEmptyFolder(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

bool WriteFile(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile out(path);
    // A failed write returns -1, which can't equal the size, so errors and short writes both give
    // false.
    return out.open(QIODevice::WriteOnly) &&
           out.write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// A failed run is reported before the ratio is looked at, because its figures mean nothing. A
// ratio equal to the target still counts as met.
void PrintTarget(bool ok, double ratio, double target) {
    std::printf("  target: page within %.1f times the engine: %s\n", target,
                !ok               ? "run failed"
                : ratio <= target ? "met"
                                  : "missed");
}

double CompareSides(const char* title, const BenchSetup& setup, const BenchSide& first,
                    const BenchSide& second) {
    // These two timings are thrown away; they let caches fill and first-use work finish before
    // anything counts.
    TimeOnce(first);
    TimeOnce(second);
    std::vector<double> wall[2];
    std::vector<double> cpu[2];
    for (int run = 0; run < setup.runs; ++run) {
        int side = 0;
        // The sides alternate within each repetition, so a slow change in the machine's speed
        // affects both about equally.
        for (const BenchSide* timed : {&first, &second}) {
            const Timing timing = TimeOnce(*timed);
            wall[side].push_back(timing.wall);
            cpu[side].push_back(timing.cpu);
            ++side;
        }
    }
    // Second over first: medians of 1.2 s and 1.0 s give 1.20, meaning that the second side is the
    // slower one.
    const double ratio = Median(wall[1]) / Median(wall[0]);
    std::printf("%s, %d files, median of %d runs (wall clock; processor time in brackets):\n",
                title, setup.files, setup.runs);
    std::printf("  %-28s %8.3f s  (%.3f s)\n", first.name, Median(wall[0]), Median(cpu[0]));
    std::printf("  %-28s %8.3f s  (%.3f s)  %.2f times the first (%.2f in processor time)\n",
                second.name, Median(wall[1]), Median(cpu[1]), ratio,
                Median(cpu[1]) / Median(cpu[0]));
    return ratio;
}

int main(int argc, char** argv) {
    // Declared before the application object, so it is destroyed after it and the temporary folder
    // goes last.
    QTemporaryDir work;
    if (!work.isValid()) {
        return 1;
    }
    // The environment has to be complete before CToolApp is made, because Qt chooses its platform
    // plugin when the application object is constructed. A QT_QPA_PLATFORM set by the caller is
    // kept.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(QStringLiteral("config"))));
    qputenv("WINEPREFIX", QFile::encodeName(work.filePath(QStringLiteral("wine"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    BenchSetup setup{work.filePath(QStringLiteral("models")), work.filePath(QStringLiteral("out")),
                     2000, 5};
    const char* only = nullptr;
    // Options come as pairs of name and value, so the loop steps by two and its condition keeps
    // argv[i + 1] within the arguments.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--files") {
            setup.files = std::atoi(argv[i + 1]);
        } else if (option == "--runs") {
            setup.runs = std::atoi(argv[i + 1]);
        } else if (option == "--case") {
            only = argv[i + 1];
        } else {
            std::fprintf(stderr,
                         "usage: varnhold_window_bench [--files N] [--runs N] [--case NAME]\n");
            return 2;
        }
    }
    // atoi gives 0 for text that is no number, so "--runs abc" ends here as well.
    if (setup.files <= 0 || setup.runs <= 0) {
        std::fprintf(stderr, "varnhold_window_bench: --files and --runs take a positive count\n");
        return 2;
    }
    CToolApp app(argc, argv);
    if (!MakeModels(setup.models, setup.files)) {
        std::fprintf(stderr, "varnhold_window_bench: could not write the models\n");
        return 1;
    }
    bool ok = true;
    for (const NamedCase& benchCase : kCases) {
        if (only == nullptr || std::strcmp(only, benchCase.name) == 0) {
            MakeEmptyFolder(setup.scratch);
            // The case stands on the left of &&, so it runs even when an earlier one failed; one
            // failure still makes the exit status 1.
            ok = benchCase.run(setup) && ok;
        }
    }
    return ok ? 0 : 1;
}
