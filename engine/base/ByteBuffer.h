#pragma once

#include <cstdint>

// Holds a whole file in memory. Resize and Reserve grow the block to the exact next multiple of
// the block size, so a file read whole costs its own size; Append grows it by half again at
// least (still in whole blocks), so that output built piece by piece is copied a bounded number
// of times. The block never shrinks, so a buffer reused from file to file stops reallocating
// once it has seen the largest file.
class CByteBuffer {
public:
    explicit CByteBuffer(int32_t blockSize);
    ~CByteBuffer();
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    // Sets the length to n, growing the block when n exceeds the capacity. Bytes past the old
    // length are left uninitialised. Fails, changing nothing, when the memory cannot be had.
    bool Resize(uint32_t n);
    // Grows the capacity to hold at least n bytes without changing the length.
    bool Reserve(uint32_t n);
    // Appends count bytes at the end, growing geometrically; fails, changing nothing, like
    // Resize.
    bool Append(const void* data, uint32_t count);
    bool AppendLe32(uint32_t value);

    uint8_t* GetData() { return m_pData; }
    const uint8_t* GetData() const { return m_pData; }
    uint32_t GetLength() const { return m_length; }
    uint32_t GetCapacity() const { return m_capacity; }

private:
    bool Grow(uint32_t n, bool geometric);

    int32_t m_blockSize;   // allocation granularity, fixed at construction
    uint32_t m_length = 0; // number of valid bytes
    uint32_t m_capacity = 0;
    uint8_t* m_pData = nullptr;
};
