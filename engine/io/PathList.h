#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// Paths in one buffer of bytes, each found by where it ends: a path costs no allocation of its
// own, and the whole list goes at once. The ends are 32-bit: paths of more than 4 GiB in all are
// more than the list can hold, as memory that runs out (std::bad_alloc).
class CPathList {
public:
    size_t Size() const { return m_ends.size(); }
    bool Empty() const { return m_ends.empty(); }
    // The bytes of all paths together.
    size_t Bytes() const { return m_bytes.size(); }
    std::string_view operator[](size_t i) const {
        const size_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_bytes).substr(begin, m_ends[i] - begin);
    }

    // Makes room for this many more paths of this many bytes in all.
    void Reserve(size_t paths, size_t bytes) {
        m_ends.reserve(m_ends.size() + paths);
        m_bytes.reserve(m_bytes.size() + bytes);
    }
    void Append(std::string_view path) {
        if (path.size() > UINT32_MAX - m_bytes.size()) {
            throw std::bad_alloc();
        }
        m_bytes.append(path);
        m_ends.push_back(static_cast<uint32_t>(m_bytes.size()));
    }
    // Appends folder, '/' and name as one path; name alone when folder is empty.
    void Append(std::string_view folder, std::string_view name) {
        if (!folder.empty()) {
            if (folder.size() + 1 > UINT32_MAX - m_bytes.size()) {
                throw std::bad_alloc();
            }
            m_bytes.append(folder);
            m_bytes.push_back('/');
        }
        Append(name);
    }

private:
    std::string m_bytes;
    std::vector<uint32_t> m_ends;
};
