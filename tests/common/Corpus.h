#pragma once

// The sample models from outside the project: found through VARNHOLD_CORPUS, never copied
// here. A test that needs them skips when they are absent, unless VARNHOLD_REQUIRE_CORPUS is
// set (the landing check sets it where the folder exists): then the absence is a failure.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace corpus {

// The folder of sample models, or an empty path when VARNHOLD_CORPUS names no folder.
inline std::filesystem::path Folder() {
    const char* folder = std::getenv("VARNHOLD_CORPUS");
    std::error_code error;
    if (folder == nullptr || !std::filesystem::is_directory(folder, error)) {
        return {};
    }
    return folder;
}

// Why Folder() is empty, for the skip or failure message.
inline std::string MissingReason() {
    const char* folder = std::getenv("VARNHOLD_CORPUS");
    return std::string("no sample models: VARNHOLD_CORPUS (") +
           (folder == nullptr ? "unset" : folder) + ") is not a folder";
}

// True when a missing corpus must fail the test instead of skipping it.
inline bool Required() {
    const char* required = std::getenv("VARNHOLD_REQUIRE_CORPUS");
    return required != nullptr && *required != '\0' && std::string(required) != "0";
}

} // namespace corpus

// For GoogleTest: ends the test with a skip or, when the corpus is required, a failure.
#define VARNHOLD_SKIP_WITHOUT_CORPUS()                                                             \
    do {                                                                                           \
        if (corpus::Folder().empty()) {                                                            \
            if (corpus::Required()) {                                                              \
                FAIL() << corpus::MissingReason() << ", and VARNHOLD_REQUIRE_CORPUS is set";       \
            }                                                                                      \
            GTEST_SKIP() << corpus::MissingReason();                                               \
        }                                                                                          \
    } while (false)

// For Qt Test, the same.
#define VARNHOLD_QSKIP_WITHOUT_CORPUS()                                                            \
    do {                                                                                           \
        if (corpus::Folder().empty()) {                                                            \
            if (corpus::Required()) {                                                              \
                QFAIL((corpus::MissingReason() + ", and VARNHOLD_REQUIRE_CORPUS is set").c_str()); \
            }                                                                                      \
            QSKIP(corpus::MissingReason().c_str());                                                \
        }                                                                                          \
    } while (false)
