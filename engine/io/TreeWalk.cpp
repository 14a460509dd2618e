#include "TreeWalk.h"

#include "Directory.h"
#include "Paths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

TreeListing ListFileTree(const std::string& root, const FileIdentity* skip,
                         bool (*keep)(std::string_view name), std::vector<std::string>& paths,
                         Failure& failure, std::vector<Failure>* passedOver) {
    std::vector<std::string> found;
    std::vector<std::string> pending{""}; // folders to list, relative to root
    // A sub-folder that cannot be listed ends the walk, or is passed over when the caller says
    // so; the root ends it always.
    const auto unreadable = [&](const std::string& relative, const std::string& folder, int error) {
        Failure why = Failure::System(folder, error, Failure::Step::List);
        if (relative.empty() || passedOver == nullptr) {
            failure = std::move(why);
            return true;
        }
        passedOver->push_back(std::move(why));
        return false;
    };
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        const std::string folder = relative.empty() ? root : JoinPath(root, relative);
        // The folder named is followed when it is a link; the links below it are not.
        const CDirectory dir(folder, relative.empty());
        if (dir.Get() == nullptr) {
            if (unreadable(relative, folder, dir.Error())) {
                return TreeListing::Unreadable;
            }
            continue;
        }
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir.Get());
            if (entry == nullptr) {
                if (errno != 0 && unreadable(relative, folder, errno)) {
                    return TreeListing::Unreadable;
                }
                break;
            }
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            std::string path =
                relative.empty() ? std::string(name) : relative + '/' + std::string(name);
            // The entry's type as the folder gives it saves a call per entry; the status is
            // asked for only where the type is not given, or a folder is to be told from skip.
            bool isFolder = entry->d_type == DT_DIR;
            bool isLink = entry->d_type == DT_LNK;
            struct stat info {};
            if (entry->d_type == DT_UNKNOWN || (isFolder && skip != nullptr)) {
                const bool known =
                    ::fstatat(::dirfd(dir.Get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
                isFolder = known && S_ISDIR(info.st_mode);
                isLink = known && S_ISLNK(info.st_mode);
            }
            if (isFolder) {
                if (skip == nullptr || IdentityOf(info) != *skip) {
                    pending.push_back(std::move(path));
                }
                continue;
            }
            if (keep != nullptr && !keep(name)) {
                continue;
            }
            // A link to a folder is not followed; a link to a file, or to nothing, is listed
            // like any other entry and read (or reported) in its turn.
            struct stat target {};
            if (isLink && ::fstatat(::dirfd(dir.Get()), entry->d_name, &target, 0) == 0 &&
                S_ISDIR(target.st_mode)) {
                continue;
            }
            found.push_back(std::move(path));
        }
    }
    if (passedOver != nullptr) {
        std::sort(passedOver->begin(), passedOver->end(),
                  [](const Failure& a, const Failure& b) { return a.path < b.path; });
    }
    if (found.empty()) {
        return TreeListing::Empty;
    }
    std::sort(found.begin(), found.end());
    if (paths.empty()) {
        paths = std::move(found);
    } else {
        paths.insert(paths.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
    }
    return TreeListing::Listed;
}

TreeListing ListNifTree(const std::string& root, const FileIdentity* skip,
                        std::vector<std::string>& paths, Failure& failure) {
    return ListFileTree(root, skip, HasNifExtension, paths, failure);
}
