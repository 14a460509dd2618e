#include "TreeWalk.h"

#include "FileDescriptor.h"
#include "Paths.h"
#include "WorkerThread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes asked of the system per listing call: a folder of a thousand files in one call.
constexpr size_t kListingBytes = 64 * 1024;
constexpr uint32_t kFile = UINT32_MAX;

// One folder's entries, their names in one buffer. A sub-folder's name is kept with '/' after
// it, so that sorting the names puts it where the paths inside it go among its siblings' paths:
// the walk over the folders in that order lists the tree in byte order of its paths.
struct FolderListing {
    struct Entry {
        uint32_t offset;
        uint32_t size;
        uint32_t folder; // its place in folders, or kFile
    };

    std::string relative; // the folder's path under the root, empty for the root
    std::string names;
    size_t files = 0;     // the entries that are files
    size_t fileBytes = 0; // their names' bytes
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<FolderListing>> folders;

    std::string_view NameOf(const Entry& entry) const {
        return std::string_view(names).substr(entry.offset, entry.size);
    }
    void Put(std::string_view name, bool folder) {
        entries.push_back({static_cast<uint32_t>(names.size()),
                           static_cast<uint32_t>(name.size() + (folder ? 1 : 0)),
                           folder ? static_cast<uint32_t>(folders.size()) : kFile});
        names.append(name);
        if (folder) {
            names.push_back('/');
        } else {
            ++files;
            fileBytes += name.size();
        }
    }
    void Sort() {
        std::sort(entries.begin(), entries.end(),
                  [this](const Entry& a, const Entry& b) { return NameOf(a) < NameOf(b); });
    }
};

// The folders of a tree listed by several threads, each taking the next folder there is.
class CTreeWalk {
public:
    CTreeWalk(const std::string& root, const FileIdentity* skip,
              bool (*keep)(std::string_view name))
        : m_root(root), m_pSkip(skip), m_keep(keep) {}

    // Opens the root; false with failure when it cannot be opened as a folder.
    bool Open(Failure& failure);
    // Lists every folder on up to jobs threads (this one among them).
    void Run(int jobs);

    size_t Files() const { return m_files.load(); }
    // Appends every file's path, in byte order of the paths.
    void Collect(CPathList& paths) const {
        paths.Reserve(m_files.load(), m_bytes.load());
        Collect(m_top, paths);
    }
    // Why the root could not be listed to its end, if it could not.
    Failure& RootFailure() { return m_rootFailure; }
    // The sub-folders that could not be listed, in no fixed order.
    std::vector<Failure>& Failures() { return m_failures; }

private:
    void Work();
    void List(FolderListing& folder, void* buffer);
    void Take(FolderListing& folder, int fd, const dirent64& entry);
    void Failed(const FolderListing& folder, int error);
    static void Collect(const FolderListing& folder, CPathList& paths);

    const std::string& m_root;
    const FileIdentity* m_pSkip;
    bool (*m_keep)(std::string_view name);
    CFileDescriptor m_rootFd;
    FolderListing m_top;

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<FolderListing*> m_pending; // listed by no thread yet
    size_t m_busy = 0;                     // folders being listed
    bool m_stop = false;                   // memory ran out on some thread
    std::exception_ptr m_error;
    Failure m_rootFailure;
    std::vector<Failure> m_failures;
    std::atomic<size_t> m_files{0};
    std::atomic<size_t> m_bytes{0}; // of the files' paths
};

bool CTreeWalk::Open(Failure& failure) {
    // The root is followed when it is a link; the links below it are not.
    m_rootFd.Reset(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (m_rootFd.Get() < 0) {
        failure = Failure::System(m_root, errno, Failure::Step::List);
        return false;
    }
    m_pending.push_back(&m_top);
    return true;
}

void CTreeWalk::Run(int jobs) {
    RunSideBySide(jobs, [this] { Work(); });
    if (m_error) {
        std::rethrow_exception(m_error);
    }
}

void CTreeWalk::Work() {
    // Eight-byte words, so that the entries the system writes there are aligned.
    std::unique_ptr<uint64_t[]> buffer;
    for (;;) {
        FolderListing* folder = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stop || !m_pending.empty() || m_busy == 0; });
            if (m_stop || m_pending.empty()) {
                return;
            }
            folder = m_pending.back();
            m_pending.pop_back();
            ++m_busy;
        }
        std::exception_ptr error;
        try {
            if (buffer == nullptr) {
                buffer = std::make_unique_for_overwrite<uint64_t[]>(kListingBytes / 8);
            }
            List(*folder, buffer.get());
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(m_mutex);
        --m_busy;
        try {
            if (!error) {
                for (const std::unique_ptr<FolderListing>& sub : folder->folders) {
                    m_pending.push_back(sub.get());
                }
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            m_error = m_error ? m_error : error;
            m_stop = true;
        }
        m_ready.notify_all();
    }
}

void CTreeWalk::List(FolderListing& folder, void* buffer) {
    CFileDescriptor opened;
    int fd = m_rootFd.Get();
    if (&folder != &m_top) {
        opened.Reset(
            ::openat(fd, folder.relative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (opened.Get() < 0) {
            Failed(folder, errno);
            return;
        }
        fd = opened.Get();
    }
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, kListingBytes);
        if (got < 0) {
            // What was listed before stays listed.
            Failed(folder, errno);
            break;
        }
        if (got == 0) {
            break;
        }
        const auto* bytes = static_cast<const char*>(buffer);
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(bytes + at);
            at += entry->d_reclen;
            Take(folder, fd, *entry);
        }
    }
    folder.Sort();
    // The totals grow once a folder is listed, not per entry, so that the threads seldom write
    // the same counters.
    m_files.fetch_add(folder.files, std::memory_order_relaxed);
    m_bytes.fetch_add(folder.files * (folder.relative.size() + 1) + folder.fileBytes,
                      std::memory_order_relaxed);
}

void CTreeWalk::Take(FolderListing& folder, int fd, const dirent64& entry) {
    const std::string_view name(entry.d_name);
    if (name == "." || name == "..") {
        return;
    }
    // The entry's type as the folder gives it saves a call per entry; the status is asked for
    // only where the type is not given, or a folder is to be told from skip.
    bool isFolder = entry.d_type == DT_DIR;
    bool isLink = entry.d_type == DT_LNK;
    struct stat info {};
    if (entry.d_type == DT_UNKNOWN || (isFolder && m_pSkip != nullptr)) {
        const bool known = ::fstatat(fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        isFolder = known && S_ISDIR(info.st_mode);
        isLink = known && S_ISLNK(info.st_mode);
    }
    if (isFolder) {
        if (m_pSkip == nullptr || IdentityOf(info) != *m_pSkip) {
            auto sub = std::make_unique<FolderListing>();
            sub->relative = folder.relative;
            if (!sub->relative.empty()) {
                sub->relative.push_back('/');
            }
            sub->relative.append(name);
            folder.Put(name, true);
            folder.folders.push_back(std::move(sub));
        }
        return;
    }
    if (m_keep != nullptr && !m_keep(name)) {
        return;
    }
    // A link to a folder is not followed; a link to a file, or to nothing, is listed like any
    // other entry and read (or reported) in its turn.
    struct stat target {};
    if (isLink && ::fstatat(fd, entry.d_name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
        return;
    }
    folder.Put(name, false);
}

void CTreeWalk::Failed(const FolderListing& folder, int error) {
    const bool root = &folder == &m_top;
    Failure why = Failure::System(root ? m_root : JoinPath(m_root, folder.relative), error,
                                  Failure::Step::List);
    const std::lock_guard lock(m_mutex);
    if (root) {
        m_rootFailure = std::move(why);
    } else {
        m_failures.push_back(std::move(why));
    }
}

void CTreeWalk::Collect(const FolderListing& folder, CPathList& paths) {
    for (const FolderListing::Entry& entry : folder.entries) {
        if (entry.folder == kFile) {
            paths.Append(folder.relative, folder.NameOf(entry));
        } else {
            Collect(*folder.folders[entry.folder], paths);
        }
    }
}

bool ByPath(const Failure& a, const Failure& b) {
    return a.path < b.path;
}

} // namespace

TreeListing ListFileTree(const std::string& root, const FileIdentity* skip,
                         bool (*keep)(std::string_view name), CPathList& paths, Failure& failure,
                         std::vector<Failure>* passedOver, int jobs) {
    CTreeWalk walk(root, skip, keep);
    if (!walk.Open(failure)) {
        return TreeListing::Unreadable;
    }
    walk.Run(std::max(jobs, 1));
    if (!walk.RootFailure().Empty()) {
        failure = std::move(walk.RootFailure());
        return TreeListing::Unreadable;
    }
    // A sub-folder that cannot be listed ends the walk, or is passed over when the caller says
    // so; of several, the first in byte order is named, whichever thread met it first.
    std::vector<Failure>& failures = walk.Failures();
    std::sort(failures.begin(), failures.end(), ByPath);
    if (!failures.empty() && passedOver == nullptr) {
        failure = std::move(failures.front());
        return TreeListing::Unreadable;
    }
    if (passedOver != nullptr) {
        passedOver->insert(passedOver->end(), std::make_move_iterator(failures.begin()),
                           std::make_move_iterator(failures.end()));
        std::sort(passedOver->begin(), passedOver->end(), ByPath);
    }
    if (walk.Files() == 0) {
        return TreeListing::Empty;
    }
    walk.Collect(paths);
    return TreeListing::Listed;
}

TreeListing ListFileTree(const std::string& root, const FileIdentity* skip,
                         bool (*keep)(std::string_view name), std::vector<std::string>& paths,
                         Failure& failure, std::vector<Failure>* passedOver, int jobs) {
    CPathList found;
    const TreeListing listing = ListFileTree(root, skip, keep, found, failure, passedOver, jobs);
    paths.reserve(paths.size() + found.Size());
    for (size_t i = 0; i < found.Size(); ++i) {
        paths.emplace_back(found[i]);
    }
    return listing;
}

TreeListing ListNifTree(const std::string& root, const FileIdentity* skip,
                        std::vector<std::string>& paths, Failure& failure, int jobs) {
    return ListFileTree(root, skip, HasNifExtension, paths, failure, nullptr, jobs);
}
