/*
 * Builds failure records either from a system error number or from the caller's own words with
 * error 0; strerror's text is copied at once, since later calls may overwrite it.
 */
#include "Failure.h"

#include <cstring>

Failure Failure::System(std::string path, int error, Step step) {
    return Failure{std::move(path), std::strerror(error), error, step};
}

Failure Failure::Because(std::string path, std::string reason, Step step) {
    return Failure{std::move(path), std::move(reason), 0, step};
}

Failure Failure::OutOfMemory(std::string path) {
    return Because(std::move(path), "not enough memory", Step::Memory);
}

std::string Failure::Text() const {
    return path.empty() ? reason : path + ": " + reason;
}
