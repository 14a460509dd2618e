#include "FileIo.h"

#include "FileCalls.h"
#include "FileDescriptor.h"
#include "Log.h"
#include "Paths.h"
#include "ShownName.h"
#include "SignalHold.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// As many links as the system itself follows before it reports a loop.
constexpr int kMaxLinkHops = 40;

// The temporary name that a signal handler may remove: the folder's descriptor, the name in
// it and the file it must still lead to (another process may have taken a free name since).
// The rest is complete before the descriptor is published, and withdrawn before the descriptor
// is closed.
std::atomic<int> g_pendingFolder{-1};
std::atomic<uint64_t> g_pendingDevice{0};
std::atomic<uint64_t> g_pendingInode{0};
char g_pendingName[32];
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);

class CPendingName {
public:
    CPendingName(int folder, const std::string& name, const struct stat& file) {
        const size_t length = std::min(name.size(), sizeof g_pendingName - 1);
        std::memcpy(g_pendingName, name.data(), length);
        g_pendingName[length] = '\0';
        g_pendingDevice = static_cast<uint64_t>(file.st_dev);
        g_pendingInode = static_cast<uint64_t>(file.st_ino);
        g_pendingFolder = folder;
    }
    ~CPendingName() { g_pendingFolder = -1; }
    CPendingName(const CPendingName&) = delete;
    CPendingName& operator=(const CPendingName&) = delete;
};

constexpr char kTemporaryPrefix[] = ".varnhold-";
constexpr size_t kTemporaryNameLength = sizeof kTemporaryPrefix - 1 + 6;

bool IsTemporaryName(std::string_view name) {
    return name.size() == kTemporaryNameLength && name.starts_with(kTemporaryPrefix) &&
           std::all_of(name.begin() + sizeof kTemporaryPrefix - 1, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes away the temporary names in folder whose writer is gone: a writer holds a lock on its
// temporary file for as long as it lives, so a name whose file can be locked was left by a
// process that was killed.
void SweepAbandonedTemporaryFiles(int folder) {
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name)) {
            continue;
        }
        const CFileDescriptor file(
            ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat locked {};
        struct stat named {};
        if (file.Get() >= 0 && ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0 &&
            ::fstat(file.Get(), &locked) == 0 && S_ISREG(locked.st_mode) &&
            ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(locked, named)) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// The file a write to path replaces. A link is written through, as opening it for writing
// would: the last file of its chain is replaced, or created when it does not exist yet. info
// receives the status of that file when it exists. False, with errno set, for a loop or a link
// that cannot be read.
bool ResolveWriteTarget(const std::string& path, std::string& target, struct stat& info,
                        bool& exists) {
    target = path;
    for (int hops = 0;; ++hops) {
        if (::lstat(target.c_str(), &info) != 0) {
            exists = false;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            return true;
        }
        if (hops == kMaxLinkHops) {
            errno = ELOOP;
            return false;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<size_t>(length) == link.size()) {
            errno = length < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<size_t>(length));
        target = link.front() == '/' ? link : ParentFolder(target) + '/' + link;
    }
}

// A short name, so that any destination name the file system accepts leaves room for it.
std::string TemporaryName() {
    static std::atomic<uint64_t> counter{0};
    uint64_t x =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        static_cast<uint64_t>(::getpid()) << 40 ^ counter++ * 0x9E3779B97F4A7C15u;
    // splitmix64's finaliser spreads the bits.
    x = (x ^ x >> 30) * 0xBF58476D1CE4E5B9u;
    x = (x ^ x >> 27) * 0x94D049BB133111EBu;
    x ^= x >> 31;
    constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = kTemporaryPrefix;
    for (int i = 0; i < 6; ++i) {
        name += kDigits[x % 62];
        x /= 62;
    }
    return name;
}

// What a file being written must carry before it takes the destination's name.
bool PrepareFile(int fd, const struct stat* old) {
    if (old == nullptr) {
        return true; // created with 0666 under the umask
    }
    // The owner where the writer may set it (root), else the group where it may; else the
    // file stays the writer's, as any editor's save would leave it.
    if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
        (void)::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
    }
    return ::fchmod(fd, old->st_mode & 0777) == 0;
}

bool NoteIdentity(int fd, FileIdentity* written) {
    struct stat info {};
    if (written == nullptr) {
        return true;
    }
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    *written = IdentityOf(info);
    return true;
}

struct Replacement {
    const std::string& path; // as given, for the failure reason
    int folder;              // the destination's folder
    const std::string& name; // the destination's name in it
    const struct stat* old;  // the file replaced, or null for a new one
    const iovec* pieces;     // the bytes, written in turn
    size_t count;
    FileIdentity* written;
    CSignalHold& hold;   // taken before the file takes the destination's name, and kept
    Failure& failure;    // why it failed
    bool create = false; // a new name only, never one that exists: linked, never renamed over
};

// Writes every piece of the replacement; the pieces themselves stay as they are.
bool WritePieces(int fd, const Replacement& r) {
    std::vector<iovec> pieces(r.pieces, r.pieces + r.count);
    return WriteVectorFully(fd, pieces.data(), pieces.size());
}

FileReplaceResult Failed(FileReplaceResult result, const std::string& path, int error,
                         Failure& failure) {
    failure = Failure::System(path, error,
                              result == FileReplaceResult::CannotOpen ? Failure::Step::Create
                                                                      : Failure::Step::Write);
    return result;
}

enum class UnnamedOutcome { Done, Unsupported };

// Writes an unnamed file and names it only when it is complete: a new destination gets its
// name at once; an existing one is replaced by renaming over it from a temporary name that
// exists for an instant only, and never for an incomplete file. Unsupported, with nothing left
// behind, where the file system has no unnamed files or they cannot be given a name (no /proc).
UnnamedOutcome WriteUnnamed(const Replacement& r, FileReplaceResult& result) {
    CFileDescriptor file(::openat(r.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (file.Get() < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            return UnnamedOutcome::Unsupported;
        }
        result = Failed(FileReplaceResult::CannotOpen, r.path, errno, r.failure);
        return UnnamedOutcome::Done;
    }
    // Its lock tells a later run that the name it may get for an instant is not abandoned.
    if (::flock(file.Get(), LOCK_EX) != 0 || !PrepareFile(file.Get(), r.old) ||
        !WritePieces(file.Get(), r) || !NoteIdentity(file.Get(), r.written)) {
        result = Failed(FileReplaceResult::CannotWrite, r.path, errno, r.failure);
        return UnnamedOutcome::Done;
    }
    result = FileReplaceResult::Replaced;
    // From here to the caller's log line no stop signal comes between: the temporary name
    // never outlives a handled signal, and a file named is a file logged.
    r.hold.Hold();
    bool named = r.old == nullptr && LinkUnnamedFile(file.Get(), r.folder, r.name);
    // A destination that exists, or has appeared meanwhile, is renamed over.
    if (!named && !r.create && (r.old != nullptr || errno == EEXIST)) {
        std::string temp;
        bool linked = false;
        for (int attempt = 0; !linked && attempt <= 100; ++attempt) {
            temp = TemporaryName();
            linked = LinkUnnamedFile(file.Get(), r.folder, temp);
            if (!linked && errno != EEXIST) {
                break;
            }
        }
        if (linked) {
            named = ::renameat(r.folder, temp.c_str(), r.folder, r.name.c_str()) == 0;
            if (!named) {
                const int error = errno;
                ::unlinkat(r.folder, temp.c_str(), 0);
                errno = error;
            }
        }
    }
    if (!named) {
        if (errno == ENOENT) {
            // No /proc to name it through: the named way, which holds the signals itself.
            r.hold.Release();
            return UnnamedOutcome::Unsupported;
        }
        const bool taken = r.create && errno == EEXIST;
        result = Failed(taken ? FileReplaceResult::Exists : FileReplaceResult::CannotWrite, r.path,
                        errno, r.failure);
    }
    // A local file system reports write errors at write; a close failing now still counts.
    if (::close(file.Release()) != 0 && result == FileReplaceResult::Replaced) {
        result = Failed(FileReplaceResult::CannotWrite, r.path, errno, r.failure);
    }
    return UnnamedOutcome::Done;
}

// Creates a named temporary file in the folder, locked and registered for removal by a
// signal handler before any signal can come; -1 with errno set when none can be made.
int CreateNamedTemporary(const Replacement& r, std::string& temp,
                         std::unique_ptr<CPendingName>& pending) {
    const CSignalHold hold(true);
    for (int attempt = 0; attempt <= 100; ++attempt) {
        temp = TemporaryName();
        const int fd =
            ::openat(r.folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST) {
                return -1;
            }
            continue;
        }
        // A run sweeping the folder may have taken the name before the lock: then try another.
        struct stat mine {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &mine) == 0 &&
            ::fstatat(r.folder, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(mine, named)) {
            pending = std::make_unique<CPendingName>(r.folder, temp, mine);
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Writes a named temporary file, closes it, then renames it over the destination.
FileReplaceResult WriteNamed(const Replacement& r) {
    std::string temp;
    std::unique_ptr<CPendingName> pending;
    CFileDescriptor file(CreateNamedTemporary(r, temp, pending));
    if (file.Get() < 0) {
        return Failed(FileReplaceResult::CannotOpen, r.path, errno, r.failure);
    }
    bool written = PrepareFile(file.Get(), r.old) && WritePieces(file.Get(), r) &&
                   NoteIdentity(file.Get(), r.written);
    int error = errno;
    r.hold.Hold();
    // A new name only: the temporary is linked to it (which fails on a name that exists) and
    // goes; else it is renamed over the destination.
    if (written && (r.create ? ::linkat(r.folder, temp.c_str(), r.folder, r.name.c_str(), 0)
                             : ::renameat(r.folder, temp.c_str(), r.folder, r.name.c_str())) != 0) {
        written = false;
        error = errno;
    }
    if (!written || r.create) {
        ::unlinkat(r.folder, temp.c_str(), 0);
    }
    pending.reset();
    // The lock goes with the descriptor, once the name is the destination's or gone.
    if (::close(file.Release()) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        const bool taken = r.create && error == EEXIST;
        return Failed(taken ? FileReplaceResult::Exists : FileReplaceResult::CannotWrite, r.path,
                      error, r.failure);
    }
    return FileReplaceResult::Replaced;
}

} // namespace

void RemovePendingTemporaryFile() {
    const int folder = g_pendingFolder;
    struct stat named {};
    if (folder >= 0 && ::fstatat(folder, g_pendingName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        static_cast<uint64_t>(named.st_dev) == g_pendingDevice &&
        static_cast<uint64_t>(named.st_ino) == g_pendingInode) {
        ::unlinkat(folder, g_pendingName, 0);
    }
}

namespace {

// The folders swept since the last forgetting. Never destroyed: a write at the program's end
// (the settings) may still come here.
std::mutex& SweptMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::set<FileIdentity>& SweptFolders() {
    static auto* swept = new std::set<FileIdentity>;
    return *swept;
}

} // namespace

void ForgetSweptFolders() {
    const std::lock_guard lock(SweptMutex());
    SweptFolders().clear();
}

void PrepareFolderForWrites(int folder) {
    struct stat info {};
    if (::fstat(folder, &info) != 0) {
        return;
    }
    {
        const std::lock_guard lock(SweptMutex());
        if (!SweptFolders().insert(IdentityOf(info)).second) {
            return;
        }
    }
    SweepAbandonedTemporaryFiles(folder);
}

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    identity = IdentityOf(info);
    return true;
}

void LogFileFailure(const Failure& failure) {
    const std::string shown = ShownName(failure.path);
    const char* path = shown.c_str();
    switch (failure.step) {
    case Failure::Step::Open:
        LogPrintf("Could not open file \"%s\"!\n", path);
        break;
    case Failure::Step::Read:
        LogPrintf("Fatal error: Faild to read file \"%s\"!\n", path);
        break;
    case Failure::Step::Create:
        LogPrintf("Fatal error: could not open output file \"%s\"!\n", path);
        break;
    case Failure::Step::Write:
        LogPrintf("Fatal error: could write output file \"%s\"! Disk full?\n", path);
        break;
    case Failure::Step::Memory:
        LogPrintf("Fatal error: not enough memory for file \"%s\"!\n", path);
        break;
    case Failure::Step::Other:
    case Failure::Step::List:
        break;
    }
}

bool ReadWholeFile(const std::string& path, CByteBuffer& buffer, Failure& failure) {
    // Non-blocking, so that a pipe named like a model cannot stall the run at open.
    CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) {
        failure = Failure::System(path, errno, Failure::Step::Open);
        return false;
    }
    struct stat info {};
    const char* problem = nullptr;
    if (::fstat(file.Get(), &info) != 0) {
        problem = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        problem = std::strerror(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        problem = "not a regular file";
    } else if (info.st_size == 0) {
        problem = "the file is empty";
    } else if (static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
        problem = "the file is larger than 4294967295 bytes";
    }
    if (problem != nullptr) {
        failure = Failure::Because(path, problem, Failure::Step::Read);
        return false;
    }
    const auto size = static_cast<uint32_t>(info.st_size);
    if (!buffer.Resize(size)) {
        failure = Failure::OutOfMemory(path);
        return false;
    }
    if (!ReadFully(file.Get(), buffer.GetData(), size)) {
        failure = Failure::Because(
            path, errno != 0 ? std::strerror(errno) : "the file got shorter while it was read",
            Failure::Step::Read);
        return false;
    }
    return true;
}

FileReplaceResult ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size,
                                      FileIdentity* written, TemporaryFile temporary,
                                      Failure* failure) {
    const iovec whole{const_cast<uint8_t*>(data), size};
    return ReplaceFileContents(path, &whole, 1, written, temporary, nullptr, failure);
}

FileReplaceResult ReplaceFileContents(const std::string& path, const iovec* pieces, size_t count,
                                      FileIdentity* written, TemporaryFile temporary,
                                      CSignalHold* hold, Failure* failure) {
    Failure ownFailure;
    Failure& why = failure != nullptr ? *failure : ownFailure;
    struct stat old {};
    bool exists = false;
    std::string target;
    if (!ResolveWriteTarget(path, target, old, exists)) {
        return Failed(FileReplaceResult::CannotOpen, path, errno, why);
    }
    // What could not be opened for writing in place is not replaced either, nor is anything
    // but a regular file (a device or a pipe named like a model).
    const std::string name = target.substr(target.rfind('/') + 1);
    if (name.empty() || (exists && !S_ISREG(old.st_mode))) {
        return Failed(FileReplaceResult::CannotOpen, path,
                      exists && S_ISDIR(old.st_mode) ? EISDIR : EINVAL, why);
    }
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        return Failed(FileReplaceResult::CannotOpen, path, errno, why);
    }
    // Everything from here on is relative to the folder, so that only the folder's path, not
    // the destination's with a temporary name, must stay within the system's path limit.
    CFileDescriptor folder(::open(ParentFolder(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) {
        return Failed(FileReplaceResult::CannotOpen, path, errno, why);
    }
    PrepareFolderForWrites(folder.Get());
    CSignalHold ownHold;
    const Replacement replacement{path,   folder.Get(), name,    exists ? &old : nullptr,
                                  pieces, count,        written, hold != nullptr ? *hold : ownHold,
                                  why};
    FileReplaceResult result = FileReplaceResult::CannotWrite;
    if (temporary == TemporaryFile::UnnamedWherePossible &&
        WriteUnnamed(replacement, result) == UnnamedOutcome::Done) {
        return result;
    }
    return WriteNamed(replacement);
}

FileReplaceResult CreateFileContents(const std::string& path, const uint8_t* data, size_t size,
                                     Failure& failure, TemporaryFile temporary) {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty()) {
        return Failed(FileReplaceResult::CannotOpen, path, EINVAL, failure);
    }
    CFileDescriptor folder(::open(ParentFolder(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) {
        return Failed(FileReplaceResult::CannotOpen, path, errno, failure);
    }
    PrepareFolderForWrites(folder.Get());
    const iovec whole{const_cast<uint8_t*>(data), size};
    CSignalHold hold;
    Replacement replacement{path, folder.Get(), name, nullptr, &whole,
                            1,    nullptr,      hold, failure, true};
    FileReplaceResult result = FileReplaceResult::CannotWrite;
    if (temporary == TemporaryFile::UnnamedWherePossible &&
        WriteUnnamed(replacement, result) == UnnamedOutcome::Done) {
        return result;
    }
    return WriteNamed(replacement);
}

bool WriteWholeFile(const std::string& path, const CByteBuffer& buffer, Failure& failure,
                    FileIdentity* written, CSignalHold* hold) {
    const iovec whole{const_cast<uint8_t*>(buffer.GetData()), buffer.GetLength()};
    return WriteWholeFile(path, &whole, 1, failure, written, hold);
}

bool WriteWholeFile(const std::string& path, const iovec* pieces, size_t count, Failure& failure,
                    FileIdentity* written, CSignalHold* hold) {
    return ReplaceFileContents(path, pieces, count, written, TemporaryFile::UnnamedWherePossible,
                               hold, &failure) == FileReplaceResult::Replaced;
}
