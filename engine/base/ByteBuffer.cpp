#include "ByteBuffer.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <new>

CByteBuffer::CByteBuffer(int32_t blockSize) : m_blockSize(blockSize > 0 ? blockSize : 4096) {}

CByteBuffer::~CByteBuffer() {
    delete[] m_pData;
}

bool CByteBuffer::Grow(uint32_t n, bool geometric) {
    const auto block = static_cast<uint64_t>(m_blockSize);
    // Whole blocks, but for the last one below 4 GiB, which 32 bits can only count in part.
    const auto RoundUp = [block](uint64_t bytes) {
        return std::min<uint64_t>((bytes + block - 1) / block * block, UINT32_MAX);
    };
    uint64_t capacity = RoundUp(n);
    // Half again the old block, where 32 bits can count it; never less than n needs.
    if (geometric && m_pData != nullptr) {
        const uint64_t wanted = RoundUp(static_cast<uint64_t>(m_capacity) * 3 / 2);
        if (wanted > capacity) {
            capacity = wanted <= UINT32_MAX ? wanted : UINT32_MAX / block * block;
        }
    }
    auto newCapacity = static_cast<uint32_t>(capacity);
    uint8_t* data = new (std::nothrow) uint8_t[newCapacity];
    if (data == nullptr && capacity > RoundUp(n)) {
        // Where memory is short, the exact size may still be had.
        newCapacity = static_cast<uint32_t>(RoundUp(n));
        data = new (std::nothrow) uint8_t[newCapacity];
    }
    if (data == nullptr) {
        return false;
    }
    if (m_pData != nullptr) {
        std::memcpy(data, m_pData, m_length);
        delete[] m_pData;
    }
    m_pData = data;
    m_capacity = newCapacity;
    return true;
}

bool CByteBuffer::Resize(uint32_t n) {
    // An empty buffer needs no block yet.
    if (n > m_capacity && !Grow(n, false)) {
        return false;
    }
    m_length = n;
    return true;
}

bool CByteBuffer::Reserve(uint32_t n) {
    return n <= m_capacity || Grow(n, false);
}

bool CByteBuffer::Append(const void* data, uint32_t count) {
    const uint32_t start = m_length;
    if (count > UINT32_MAX - start || (start + count > m_capacity && !Grow(start + count, true))) {
        return false;
    }
    m_length = start + count;
    if (count != 0) {
        std::memcpy(m_pData + start, data, count);
    }
    return true;
}

bool CByteBuffer::AppendLe32(uint32_t value) {
    uint8_t field[4];
    StoreLe32(field, value);
    return Append(field, sizeof field);
}
