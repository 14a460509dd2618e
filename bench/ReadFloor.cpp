// The floor of any run over a tree of models: one thread walks the tree, N threads read every
// model once, and nothing else happens. A check or a dry run cannot be faster than this, so the
// benchmarks give their figures as ratios against it. With --copy-to, each reader also writes
// every file it read to a new file of the same relative path under DEST (the walker makes the
// folders): the floor of a batch that writes.
//
//   varnhold_read_floor ROOT [JOBS] [EXTENSION] [--copy-to DEST]
//
// Reads every file under ROOT whose name ends in EXTENSION (default .nif, any ASCII case; ""
// for every file; .bsa for the floor of models in archives) with JOBS reader threads (default
// 6), and prints the files, the bytes and the wall time in seconds. DEST must not hold the files
// already.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool EndsWithFolded(std::string_view name, std::string_view extension) {
    if (name.size() < extension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - extension.size());
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        return lower(a) == lower(b);
    });
}

// Paths handed from the walker to the readers in batches, so that a hand-over is not a wake-up
// per file.
class CPathQueue {
public:
    void Push(std::vector<std::string>&& batch) {
        {
            std::lock_guard lock(m_mutex);
            m_batches.push_back(std::move(batch));
        }
        m_ready.notify_one();
    }
    void Close() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }
    bool Pop(std::vector<std::string>& batch) {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_closed || !m_batches.empty(); });
        if (m_batches.empty()) {
            return false;
        }
        batch = std::move(m_batches.front());
        m_batches.pop_front();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::vector<std::string>> m_batches;
    bool m_closed = false;
};

constexpr size_t kBatchSize = 64;
constexpr size_t kPiece = size_t{4} << 20;

// Where the files of the walk are copied to: "" when they are only read.
struct CopyTarget {
    std::string root;
    std::string destination;

    bool Copying() const { return !destination.empty(); }
    // The copy of path, which lies under root.
    std::string Of(const std::string& path) const { return destination + path.substr(root.size()); }
};

void Walk(const std::string& folder, std::string_view extension, const CopyTarget& copy,
          std::vector<std::string>& batch, CPathQueue& queue) {
    if (copy.Copying() && ::mkdir(copy.Of(folder).c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "varnhold_read_floor: %s: cannot be made\n", copy.Of(folder).c_str());
        return;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        std::fprintf(stderr, "varnhold_read_floor: %s: cannot be listed\n", folder.c_str());
        return;
    }
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::string path = folder + "/" + entry->d_name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0) {
                continue;
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            folders.push_back(std::move(path));
        } else if (type == DT_REG && (extension.empty() || EndsWithFolded(name, extension))) {
            batch.push_back(std::move(path));
            if (batch.size() == kBatchSize) {
                queue.Push(std::move(batch));
                batch = {};
            }
        }
    }
    ::closedir(dir);
    for (const std::string& sub : folders) {
        Walk(sub, extension, copy, batch, queue);
    }
}

// Writes size bytes to a new file at path; false when a step failed.
bool WriteNewFile(const std::string& path, const char* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;
        }
        done += static_cast<size_t>(put);
    }
    return ::close(fd) == 0 && done == size;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CopyTarget copy;
    if (args.size() >= 2 && args[args.size() - 2] == "--copy-to") {
        copy.destination = args.back();
        args.resize(args.size() - 2);
    }
    if (args.empty() || args.size() > 3 || (copy.Copying() && args.size() < 2)) {
        std::fprintf(stderr,
                     "usage: varnhold_read_floor ROOT [JOBS] [EXTENSION] [--copy-to DEST]\n");
        return 2;
    }
    const std::string root = args[0];
    const int jobs = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 6;
    const std::string extension = args.size() > 2 ? args[2] : ".nif";
    copy.root = root;

    const auto start = std::chrono::steady_clock::now();
    CPathQueue queue;
    std::atomic<uint64_t> files{0};
    std::atomic<uint64_t> bytes{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < jobs; ++i) {
        readers.emplace_back([&] {
            std::vector<std::string> batch;
            std::vector<char> buffer;
            while (queue.Pop(batch)) {
                for (const std::string& path : batch) {
                    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                    if (fd < 0) {
                        continue;
                    }
                    // A model is read whole, as a run reads it; a large file (an archive) in
                    // pieces of kPiece, as a run reads the models inside it, unless it is to be
                    // copied.
                    struct stat info {};
                    if (::fstat(fd, &info) == 0) {
                        const size_t size = static_cast<size_t>(info.st_size);
                        const bool whole = copy.Copying();
                        buffer.resize(whole ? size : std::min(size, kPiece));
                        size_t done = 0;
                        while (done < size) {
                            const size_t at = whole ? done : 0;
                            const ssize_t got = ::read(fd, buffer.data() + at,
                                                       std::min(buffer.size() - at, size - done));
                            if (got < 0 && errno == EINTR) {
                                continue;
                            }
                            if (got <= 0) {
                                break;
                            }
                            done += static_cast<size_t>(got);
                        }
                        if (copy.Copying() && !WriteNewFile(copy.Of(path), buffer.data(), done)) {
                            std::fprintf(stderr, "varnhold_read_floor: %s: cannot be written\n",
                                         copy.Of(path).c_str());
                            failed = true;
                        }
                        bytes += done;
                        ++files;
                    }
                    ::close(fd);
                }
            }
        });
    }
    std::vector<std::string> batch;
    Walk(root, extension, copy, batch, queue);
    if (!batch.empty()) {
        queue.Push(std::move(batch));
    }
    queue.Close();
    for (std::thread& reader : readers) {
        reader.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu files, %llu bytes, %d readers: %.4f s\n",
                static_cast<unsigned long long>(files.load()),
                static_cast<unsigned long long>(bytes.load()), jobs, seconds);
    return failed ? 1 : 0;
}
