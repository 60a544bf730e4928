#pragma once

// Buffers that one thread of a hand-over is done with, kept for the other to fill again: a long run allocates a
// few and then reuses them. Either thread may take or give at any time.

#include <memory>
#include <mutex>
#include <vector>

template <typename T>
class SparePool {
public:
    // A spare item as it was given back, or a new one.
    std::unique_ptr<T> take()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_items.empty()) {
                std::unique_ptr<T> item = std::move(m_items.back());
                m_items.pop_back();
                return item;
            }
        }
        return std::make_unique<T>();
    }
    void give(std::unique_ptr<T> item)
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<T>> m_items;
};
