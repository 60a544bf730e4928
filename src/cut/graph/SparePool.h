#pragma once

// Buffers that one thread of a hand-over is done with, kept for the other to fill again: a long run allocates a
// few and then reuses them. Either thread may take or give at any time.

#include <mutex>
#include <utility>
#include <vector>

template <typename T>
class SparePool {
public:
    // A spare item as it was given back, or a new, empty one (a null pointer for a pointer type).
    T take()
    {
        std::lock_guard lock(m_mutex);
        if (m_items.empty())
            return T{};
        T item = std::move(m_items.back());
        m_items.pop_back();
        return item;
    }
    void give(T item)
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
    }

private:
    std::mutex m_mutex;
    std::vector<T> m_items;
};
