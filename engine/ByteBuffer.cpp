/*
 * Keeps a growable run of bytes whose length is separate from its capacity. Append goes through
 * Resize, which calls Grow only when the new length passes the capacity, so after a sufficient
 * Reserve appends move no old bytes. A request that cannot be met returns false and leaves the old
 * bytes and length as they were.
 */
#include "ByteBuffer.h"

#include "ByteOrder.h"

#include <cmath>
#include <cstring>
#include <new>

CByteBuffer::CByteBuffer(int32_t blockSize) : m_blockSize(blockSize > 0 ? blockSize : 4096) {}

CByteBuffer::~CByteBuffer() {
    delete[] m_pData;
}

bool CByteBuffer::Grow(uint32_t n) {
    // Rounds up to whole blocks: with 4096-byte blocks, n = 5000 gives 2 blocks, 8192 bytes. The
    // sum is done in double because rounding can pass 32 bits: n = 4294967295 would need
    // 4294967296 and is refused.
    const double blocks = std::ceil(static_cast<double>(n) / m_blockSize);
    const double capacity = blocks * m_blockSize;
    if (capacity > UINT32_MAX) {
        return false;
    }
    const auto newCapacity = static_cast<uint32_t>(capacity);
    uint8_t* block = new (std::nothrow) uint8_t[newCapacity];
    if (block == nullptr) {
        return false;
    }
    if (m_pData != nullptr) {
        std::memcpy(block, m_pData, m_length);
        delete[] m_pData;
    }
    m_pData = block;
    m_capacity = newCapacity;
    return true;
}

bool CByteBuffer::Resize(uint32_t n) {
    // An empty buffer needs no block yet.
    if (n > m_capacity && !Grow(n)) {
        return false;
    }
    m_length = n;
    return true;
}

bool CByteBuffer::Reserve(uint32_t n) {
    return n <= m_capacity || Grow(n);
}

bool CByteBuffer::Append(const void* data, uint32_t count) {
    const uint32_t start = m_length;
    // Compared by subtraction, since start + count could wrap to a small length and the copy would
    // then run past the block.
    if (count > UINT32_MAX - start || !Resize(start + count)) {
        return false;
    }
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
