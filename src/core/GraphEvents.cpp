/*
 * Carries graph events between threads: push stores an event and posts a message to the receiver,
 * take removes the oldest stored one, and one mutex guards both the queue and the receiver's
 * settings.
 */
#include "core/GraphEvents.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

void GraphEventQueue::setReceiver(QObject *receiver, QEvent::Type type, qintptr instanceData)
{
    std::lock_guard lock(m_mutex);
    m_receiver = receiver;
    m_type = type;
    m_instanceData = instanceData;
}

void GraphEventQueue::push(const Event &event)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back(event);
    m_added.notify_all();
    if (m_receiver)
        QCoreApplication::postEvent(m_receiver.data(), new GraphNotifyEvent(m_type, m_instanceData));
}

std::optional<GraphEventQueue::Event> GraphEventQueue::take(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // A negative timeout counts as 0, and an event already queued is returned without waiting.
    if (!m_added.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [this] { return !m_events.empty(); }))
        return std::nullopt;
    const Event event = m_events.front();
    m_events.pop_front();
    return event;
}

void GraphEventQueue::clear()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
}
