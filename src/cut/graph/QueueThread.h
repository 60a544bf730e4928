#pragma once

// A thread of a running graph that takes items from a bounded queue (BoundedQueue) and hands each, in order, to
// `consume`; the producer pushes them. The first failure of `consume` ends the thread and cancels the queue, so
// that the producer's next push fails; a stop of the graph ends it as well. The outcome is read once the thread
// has ended: S_OK after the last item, E_ABORT on a stop or when abandoned, else the failure.

#include "core/HResult.h"
#include "cut/graph/BoundedQueue.h"

#include <cstddef>
#include <functional>
#include <stop_token>
#include <thread>
#include <utility>

template <typename T>
class QueueThread {
public:
    QueueThread(std::size_t capacity, std::stop_token stop, std::function<HResult(T &)> consume)
        : m_consume(std::move(consume))
        , m_queue(capacity, std::move(stop))
        , m_thread([this] { run(); })
    {
    }
    ~QueueThread() { abandon(); }
    QueueThread(const QueueThread &) = delete;
    QueueThread &operator=(const QueueThread &) = delete;

    // Waits for room; false (the item dropped) once the thread has ended or is ending.
    bool push(T item) { return m_queue.push(std::move(item)); }
    // Waits until every item pushed is consumed.
    HResult finish()
    {
        m_queue.close();
        join();
        return m_outcome;
    }
    // Ends the thread, dropping what waits.
    HResult abandon()
    {
        m_queue.cancel(E_ABORT);
        join();
        return m_outcome;
    }

private:
    void run()
    {
        while (auto item = m_queue.pop()) {
            if (HResult hr = m_consume(*item); hr.failed()) {
                m_outcome = hr;
                m_queue.cancel(hr);
                return;
            }
        }
        m_outcome = m_queue.stopRequested() ? E_ABORT : m_queue.result();
    }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    const std::function<HResult(T &)> m_consume;
    BoundedQueue<T> m_queue;
    HResult m_outcome = S_OK;
    std::thread m_thread; // last: it starts once the rest is there
};
