/*
 * Tests names by their ending, lists one folder's .nif entries, and splits and joins paths as
 * plain text; only the listing and the folder test touch the file system, both by opening the
 * folder.
 */
#include "Paths.h"

#include "AsciiCase.h"
#include "Directory.h"

#include <algorithm>

bool HasExtension(std::string_view name, std::string_view extension) {
    // The length test comes first because the subtraction would wrap for a shorter name; "a.NIF"
    // compares from 5 - 4 = 1.
    return name.size() >= extension.size() &&
           EqualsIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension);
}

bool HasNifExtension(std::string_view name) {
    return HasExtension(name, ".nif");
}

namespace {

void NoteListingFailure(const std::string& folder, const CDirectory& dir, Failure* failure) {
    if (failure != nullptr) {
        *failure = Failure::System(folder, dir.Error(), Failure::Step::List);
    }
}

} // namespace

bool ListNifFiles(const std::string& folder, std::vector<std::string>& names, Failure* failure) {
    CDirectory dir(folder);
    if (dir.Get() == nullptr) {
        NoteListingFailure(folder, dir, failure);
        return false;
    }
    // Gathered apart from names, so that the sort leaves the caller's earlier entries in place.
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir.Get())) {
        if (HasNifExtension(entry->d_name)) {
            found.emplace_back(entry->d_name);
        }
    }
    // No match also gives false, but leaves failure untouched, unlike a folder that cannot be
    // opened.
    if (found.empty()) {
        return false;
    }
    std::sort(found.begin(), found.end());
    names.insert(names.end(), found.begin(), found.end());
    return true;
}

bool IsDirectory(const std::string& path, Failure* failure) {
    const CDirectory dir(path);
    if (dir.Get() == nullptr) {
        NoteListingFailure(path, dir, failure);
        return false;
    }
    return true;
}

std::string ParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // For "/a" the cut at 0 would give an empty string, hence the root by name.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder + '/' + name;
}
