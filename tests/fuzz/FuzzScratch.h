#pragma once

// What the fuzz targets share: the check that aborts with the property it names, so that the
// fuzzer keeps the input that broke it, and a scratch folder for the files the runs read.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline void Check(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "varnhold fuzz: %s\n", property);
        std::abort();
    }
}

// One folder per process for the files a target reads and writes, so that parallel fuzzing
// processes never share them.
class CScratchFolder {
public:
    CScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnhold-fuzz-XXXXXX").string();
        Check(::mkdtemp(pattern.data()) != nullptr, "no scratch folder could be created");
        m_path = pattern;
    }
    ~CScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    std::string File(const char* name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline const CScratchFolder& Scratch() {
    static const CScratchFolder folder;
    return folder;
}

// A new file each time: ext4 writes a truncated file back to disk when it is closed.
inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::filesystem::remove(path);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(static_cast<bool>(out.flush()), "the input could not be written to a scratch file");
}
