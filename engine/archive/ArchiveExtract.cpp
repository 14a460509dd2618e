#include "ArchiveExtract.h"

#include "BsaArchive.h"
#include "FileIo.h"
#include "Log.h"
#include "Paths.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace {

bool Fail(Failure* failure, Failure why, const char* line, const std::string& lineSubject) {
    if (failure != nullptr) {
        *failure = std::move(why);
    }
    LogPrintf(line, lineSubject.c_str());
    return false;
}

} // namespace

bool ExtractArchivedFile(const std::string& archive, const std::string& name,
                         const std::string& destination, Failure* failure) {
    CBsaArchive reader;
    std::string error;
    if (!reader.Open(archive, error)) {
        return Fail(failure, Failure::Because(archive, error.substr(archive.size() + 2)),
                    "Archive \"%s\" could not be read!\n", archive);
    }
    const std::string wanted = GameName(name);
    size_t index = 0;
    while (index < reader.Files().size() && GameName(reader.Files()[index].name) != wanted) {
        ++index;
    }
    if (index == reader.Files().size()) {
        return Fail(failure, Failure::Because(archive, "no file named " + name),
                    "Archive \"%s\" has no such file!\n", archive);
    }
    // The caller asks before a file is replaced; here nothing that exists is written over.
    struct stat info {};
    if (::lstat(destination.c_str(), &info) == 0) {
        return Fail(failure, Failure::Because(destination, "exists already; it is not overwritten"),
                    "Destination \"%s\" exists already!\n", destination);
    }
    CByteBuffer data(4096);
    if (!reader.Read(index, data, error)) {
        return Fail(failure, Failure::Because(archive, error.substr(archive.size() + 2)),
                    "File \"%s\" could not be unpacked!\n", name);
    }
    const std::filesystem::path parent = std::filesystem::path(destination).parent_path();
    std::error_code created;
    if (!parent.empty() && !std::filesystem::is_directory(parent, created)) {
        std::filesystem::create_directories(parent, created);
        if (created) {
            return Fail(failure, Failure::Because(parent.string(), created.message()),
                        "Destination folder \"%s\" could not be created!\n", parent.string());
        }
    }
    Failure written;
    if (!WriteWholeFile(destination, data, written)) {
        LogFileFailure(written);
        if (failure != nullptr) {
            *failure = written;
        }
        return false;
    }
    LogPrintf("Extracted \"%s\" to \"%s\".\n", reader.Files()[index].name.c_str(),
              destination.c_str());
    return true;
}

std::string LoosePathOf(const std::string& dataDir, const std::string& name) {
    std::string relative;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) {
            return {};
        }
        relative += (relative.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return JoinPath(dataDir, relative);
}
