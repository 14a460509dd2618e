#include "Failure.h"

#include <cstring>

Failure Failure::System(std::string path, int error) {
    return Failure{std::move(path), std::strerror(error), error};
}

Failure Failure::Because(std::string path, std::string reason) {
    return Failure{std::move(path), std::move(reason), 0};
}

std::string Failure::Text() const {
    return path.empty() ? reason : path + ": " + reason;
}
