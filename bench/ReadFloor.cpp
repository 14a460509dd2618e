// The floor of any run over a tree of models: one thread walks the tree, N threads read every
// model once, and nothing else happens. A check or a dry run cannot be faster than this, so the
// benchmarks give their figures as ratios against it.
//
//   varnhold_read_floor ROOT [JOBS] [EXTENSION]
//
// Reads every file under ROOT whose name ends in EXTENSION (default .nif, any ASCII case; ""
// for every file; .bsa for the floor of models in archives) with JOBS reader threads (default
// 6), and prints the files, the bytes and the wall time in seconds.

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

void Walk(const std::string& folder, std::string_view extension, std::vector<std::string>& batch,
          CPathQueue& queue) {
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
        Walk(sub, extension, batch, queue);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: varnhold_read_floor ROOT [JOBS] [EXTENSION]\n");
        return 2;
    }
    const std::string root = argv[1];
    const int jobs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 6;
    const std::string extension = argc > 3 ? argv[3] : ".nif";

    const auto start = std::chrono::steady_clock::now();
    CPathQueue queue;
    std::atomic<uint64_t> files{0};
    std::atomic<uint64_t> bytes{0};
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
                    // pieces of kPiece, as a run reads the models inside it.
                    struct stat info {};
                    if (::fstat(fd, &info) == 0) {
                        const size_t size = static_cast<size_t>(info.st_size);
                        buffer.resize(std::min(size, kPiece));
                        size_t done = 0;
                        while (done < size) {
                            const ssize_t got =
                                ::read(fd, buffer.data(), std::min(buffer.size(), size - done));
                            if (got < 0 && errno == EINTR) {
                                continue;
                            }
                            if (got <= 0) {
                                break;
                            }
                            done += static_cast<size_t>(got);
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
    Walk(root, extension, batch, queue);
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
    return 0;
}
