#pragma once

// A hand-over between one producing and one consuming thread of a running graph, holding at most `capacity`
// items: a full queue makes the producer wait, an empty one the consumer. Either side may end it (the
// producer when it is done or failed, the consumer when it gives up or failed) and the other learns of it at
// its next wait; a stop of the graph (the token) wakes every wait at once.

#include "core/HResult.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity, std::stop_token stop = {})
        : m_capacity(capacity > 0 ? capacity : 1)
        , m_stop(std::move(stop))
    {
    }

    // The producer's side. Waits for room; false (the item dropped) once the consumer has given up or the
    // graph stops.
    bool push(T item)
    {
        std::unique_lock lock(m_mutex);
        // A stop that finds room already still stops: wait() tells only whether the condition holds.
        if (!m_changed.wait(lock, m_stop, [&] { return m_cancelled || m_items.size() < m_capacity; })
            || m_cancelled || m_stop.stop_requested())
            return false;
        m_items.push_back(std::move(item));
        m_changed.notify_all();
        return true;
    }
    // Nothing more comes: the consumer takes what is queued, then learns `hr` from result().
    void close(HResult hr = S_OK)
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || m_cancelled)
            return;
        m_closed = true;
        m_result = hr;
        m_changed.notify_all();
    }

    // The consumer's side. Waits for an item; nothing once the queue is closed and empty, after the consumer
    // gave up, or when the graph stops.
    std::optional<T> pop()
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait(lock, m_stop, [&] { return m_cancelled || m_closed || !m_items.empty(); })
            || m_cancelled || m_stop.stop_requested() || m_items.empty())
            return std::nullopt;
        T item = std::move(m_items.front());
        m_items.pop_front();
        m_changed.notify_all();
        return item;
    }
    // Nothing more is taken: what is queued is dropped, and the producer's next push fails with `hr` in
    // result().
    void cancel(HResult hr)
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        if (m_result.succeeded())
            m_result = hr;
        m_items.clear();
        m_changed.notify_all();
    }

    // Why the queue ended: the first failure either side gave, else S_OK.
    HResult result() const
    {
        std::lock_guard lock(m_mutex);
        return m_result;
    }
    bool stopRequested() const { return m_stop.stop_requested(); }

private:
    const std::size_t m_capacity;
    const std::stop_token m_stop;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<T> m_items;
    bool m_closed = false;
    bool m_cancelled = false;
    HResult m_result = S_OK;
};
