/*
 * Fills a stamp from a single stat call; when that fails, as for a missing path, the default stamp
 * returned is invalid and equals nothing.
 */
#include "FileStamp.h"

#include <sys/stat.h>

FileStamp FileStamp::Of(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};
    }
    return {true,
            static_cast<uint64_t>(status.st_dev),
            static_cast<uint64_t>(status.st_ino),
            static_cast<int64_t>(status.st_size),
            static_cast<int64_t>(status.st_mtim.tv_sec),
            static_cast<int64_t>(status.st_mtim.tv_nsec)};
}
