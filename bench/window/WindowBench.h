#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What every case of the window benchmark gets: a folder of model files to work on, a scratch
// folder for outputs, and how often to repeat each measurement.
struct BenchSetup {
    QString models;  // the input folder
    QString scratch; // empty at the start of the case; outputs go below it
    int files = 0;   // number of models in the input folder
    int runs = 0;    // timed repetitions of each side
};

// One timed side of a comparison: prepare runs untimed before each repetition, run is timed.
struct BenchSide {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> run;
};

// Runs the sides in turns, setup.runs times each after one untimed warm-up, prints their
// medians and the ratio of the second to the first, and returns that ratio.
double CompareSides(const char* title, const BenchSetup& setup, const BenchSide& first,
                    const BenchSide& second);

// Removes a folder with everything in it, then makes it anew and empty.
void MakeEmptyFolder(const QString& folder);

// Writes bytes as the whole file at path; false when it could not be written entirely.
bool WriteFile(const QString& path, const std::vector<uint8_t>& bytes);

// The case's verdict on its page-to-engine ratio: met within target times, else missed, or
// that the run failed.
void PrintTarget(bool ok, double ratio, double target = 1.3);

// A case: measures something over the setup's models and prints its figures; false when a
// run did not do what it should (its figures then mean nothing).
using BenchCase = bool (*)(const BenchSetup& setup);

// The Multi page's whole run against the engine's folder run alone, both without the engine's
// pause.
bool MultiRunCase(const BenchSetup& setup);
// The Multi page's run with the product's pause after each reference (its jobs pause side by
// side) against the sequential folder run with the same pause.
bool MultiPausedCase(const BenchSetup& setup);
// The Check tab's list filled with 200,000 rows against a plain tree view over them.
bool CheckListCase(const BenchSetup& setup);
// The Single page's listing of a 64 MiB model against the engine's listing alone.
bool SingleListCase(const BenchSetup& setup);
