// CGrowArray<T>: the system's growable array of T* pointers.
//
// The array stores pointers only and never deletes what they point to; its owner creates
// and deletes the objects. It grows by a fixed step given to the constructor, or, with a
// step of 0, by an eighth of the current count (at least 4, at most 1024 slots). A bad index
// or a negative size raises CInvalidArgException (AfxThrowInvalidArgException).
//
// Invariants: 0 <= count <= capacity; slots from count to capacity - 1 hold null.
#pragma once

#include "platform/win32/AfxException.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

template <typename T>
class CGrowArray {
public:
    explicit CGrowArray(int growStep = 0) : m_growStep(growStep) {}
    ~CGrowArray() = default;

    CGrowArray(const CGrowArray&) = delete;
    CGrowArray& operator=(const CGrowArray&) = delete;

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    int GetGrowStep() const { return m_growStep; }

    // Appends p; returns the index it was stored at (the old count).
    int Add(T* p)
    {
        const int index = m_count;
        SetAtGrow(index, p);
        return index;
    }

    T* GetAt(int index) const
    {
        CheckIndex(index);
        return m_data[index];
    }

    T*& ElementAt(int index)
    {
        CheckIndex(index);
        return m_data[index];
    }

    // Stores p at index, first growing the array to index + 1 elements when index is at or
    // beyond the count (slots in between hold null).
    void SetAtGrow(int index, T* p)
    {
        // The count is an int: index + 1 must be one too.
        if (index < 0 || index == INT_MAX)
            AfxThrowInvalidArgException();
        if (index >= m_count)
            SetSize(index + 1);
        m_data[index] = p;
    }

    // Sets the number of elements. Growing past the capacity allocates newCount + step slots;
    // shrinking clears the dropped slots; the block is never given back.
    void SetSize(int newCount)
    {
        if (newCount < 0)
            AfxThrowInvalidArgException();
        if (newCount > m_capacity)
            Grow(newCount);
        if (newCount < m_count)
            std::fill(m_data.get() + newCount, m_data.get() + m_count, nullptr);
        m_count = newCount;
    }

    // Removes n elements from index on and moves the tail down over them.
    void RemoveAt(int index, int n = 1)
    {
        if (index < 0 || n < 0 || static_cast<std::int64_t>(index) + n > m_count)
            AfxThrowInvalidArgException();
        if (n == 0)
            return;
        T** data = m_data.get();
        std::copy(data + index + n, data + m_count, data + index);
        std::fill(data + m_count - n, data + m_count, nullptr);
        m_count -= n;
    }

    // Empties the array; the block and its capacity stay for the next adds.
    void RemoveAll()
    {
        if (m_count > 0)
            std::fill(m_data.get(), m_data.get() + m_count, nullptr);
        m_count = 0;
    }

private:
    void CheckIndex(int index) const
    {
        if (index < 0 || index >= m_count)
            AfxThrowInvalidArgException();
    }

    void Grow(int newCount)
    {
        int step = m_growStep;
        if (step <= 0)  // a negative step would leave the block short of newCount
            step = std::clamp(m_count / 8, 4, 1024);
        const std::int64_t wanted = static_cast<std::int64_t>(newCount) + step;
        const int capacity = static_cast<int>(std::min<std::int64_t>(wanted, INT_MAX));
        std::unique_ptr<T*[]> block(new T*[static_cast<std::size_t>(capacity)]);
        if (m_count > 0)
            std::copy(m_data.get(), m_data.get() + m_count, block.get());
        std::fill(block.get() + m_count, block.get() + capacity, nullptr);
        m_data = std::move(block);
        m_capacity = capacity;
    }

    std::unique_ptr<T*[]> m_data;
    int m_capacity = 0;
    int m_growStep;
    int m_count = 0;
};
