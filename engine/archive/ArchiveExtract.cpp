/*
 * Copies one file out of an archive to a destination that must not exist yet, and turns archive
 * names into relative paths for loose files. The extraction finds and unpacks the file before it
 * touches the disk, then makes the missing folders and creates the file. Folders made on the way
 * are removed again on any failure after that.
 */
#include "ArchiveExtract.h"

#include "FileIo.h"
#include "Log.h"
#include "OpenArchive.h"
#include "Paths.h"
#include "ShownName.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// line is used as the format, so it must hold exactly one %s, for the subject. Always returns
// false, so callers can return its result directly; without a failure pointer the reason is
// dropped and only the line is logged.
bool Fail(Failure* failure, Failure why, const char* line, const std::string& lineSubject) {
    if (failure != nullptr) {
        *failure = std::move(why);
    }
    LogPrintf(line, ShownName(lineSubject).c_str());
    return false;
}

// The folders made for a file, removed again unless the file was written.
class CMadeFolders {
public:
    CMadeFolders() = default;
    CMadeFolders(const CMadeFolders&) = delete;
    CMadeFolders& operator=(const CMadeFolders&) = delete;
    ~CMadeFolders() {
        // Deepest first, because rmdir removes only empty folders. One that has meanwhile received
        // something else stays.
        for (auto made = m_made.rbegin(); made != m_made.rend(); ++made) {
            ::rmdir(made->c_str());
        }
    }

    // Makes folder and the folders above it that are missing; false with errno set.
    bool Make(const std::string& folder) {
        std::vector<std::string> missing;
        struct stat info {};
        // Climbs until a folder exists: for /data/a/b with only /data present, missing becomes
        // /data/a/b, /data/a. A path that is its own parent ends the climb, which would otherwise
        // never stop.
        for (std::string at = folder; ::stat(at.c_str(), &info) != 0; at = ParentFolder(at)) {
            if (errno != ENOENT || at == ParentFolder(at)) {
                return false;
            }
            missing.push_back(at);
        }
        // Only folder itself needs this test; with a plain file higher up, stat fails with ENOTDIR
        // and the loop returns that.
        if (missing.empty() && !S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
            if (::mkdir(at->c_str(), 0777) != 0) {
                return false;
            }
            // Noted at once, so that if a deeper mkdir fails the folders already made are still
            // removed.
            m_made.push_back(*at);
        }
        return true;
    }
    // The file was written: the folders stay.
    void Keep() { m_made.clear(); }

private:
    std::vector<std::string> m_made; // top down
};

} // namespace

bool ExtractArchivedFile(const std::string& archive, const std::string& name,
                         const std::string& destination, Failure* failure) {
    Failure why;
    const std::unique_ptr<CArchive> reader = OpenArchive(archive, why);
    if (reader == nullptr) {
        return Fail(failure, std::move(why), "Archive \"%s\" could not be read!\n", archive);
    }
    const size_t index = reader->Find(name);
    if (index == reader->Count()) {
        return Fail(failure, Failure::Because(archive, "no file named " + name),
                    "Archive \"%s\" has no such file!\n", archive);
    }
    // Asked before anything is unpacked; the file's naming below refuses one that appears
    // meanwhile.
    const std::string exists = "exists already; it is not overwritten";
    struct stat info {};
    // lstat looks at the link itself, so a link whose target is missing also counts as existing.
    if (::lstat(destination.c_str(), &info) == 0) {
        return Fail(failure, Failure::Because(destination, exists),
                    "Destination \"%s\" exists already!\n", destination);
    }
    CByteBuffer data(4096);
    if (!reader->Read(index, data, why)) {
        return Fail(failure, std::move(why), "File \"%s\" could not be unpacked!\n", name);
    }
    const std::string parent = ParentFolder(destination);
    CMadeFolders folders;
    if (!folders.Make(parent)) {
        return Fail(failure, Failure::System(parent, errno),
                    "Destination folder \"%s\" could not be created!\n", parent);
    }
    const FileReplaceResult result =
        CreateFileContents(destination, data.GetData(), data.GetLength(), why);
    if (result == FileReplaceResult::Exists) {
        return Fail(failure, Failure::Because(destination, exists),
                    "Destination \"%s\" exists already!\n", destination);
    }
    if (result != FileReplaceResult::Replaced) {
        LogFileFailure(why);
        if (failure != nullptr) {
            *failure = std::move(why);
        }
        return false;
    }
    // Must come after the file is created: every earlier return lets the destructor take the new
    // folders away.
    folders.Keep();
    LogPrintf("Extracted \"%s\" to \"%s\".\n", ShownName(reader->Name(index)).c_str(),
              ShownName(destination).c_str());
    return true;
}

// An empty result means the name has no usable relative path; callers must test for it.
std::string LoosePathOf(const std::string& dataDir, const std::string& name) {
    const std::string relative = LooseRelativeOf(name);
    return relative.empty() ? std::string() : JoinPath(dataDir, relative);
}

// Accepts both separators and joins the parts with '/': "textures\a.dds" becomes "textures/a.dds".
// One unusable part rejects the whole name.
std::string LooseRelativeOf(const std::string& name) {
    std::string relative;
    size_t start = 0;
    // The <= lets a trailing separator, or an empty name, produce an empty last part, which is
    // then refused.
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string part = name.substr(start, end - start);
        // An empty first part also rules out absolute paths, ".." would climb out of the data
        // folder, and ':' covers drive prefixes.
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) {
            return {};
        }
        relative += (relative.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return relative;
}
