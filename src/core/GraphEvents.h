#pragma once

// What both graphs share about their life: the play state, the event codes they queue, and the queue itself.

#include <QEvent>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

class QObject;

// Play state of a graph.
enum FILTER_STATE : int {
    State_Stopped = 0,
    State_Paused = 1,
    State_Running = 2,
};

// Event codes queued by a graph.
inline constexpr long EC_COMPLETE = 1;   // playback: every stream reached its end; cut: the output is written and closed
inline constexpr long EC_USERABORT = 2;
inline constexpr long EC_ERRORABORT = 3; // streaming stopped on a failure; param1 holds the HResult code

// The message posted to a graph's receiver for each queued event. Handlers need not read it: they take one
// event from the graph's queue per message.
class GraphNotifyEvent : public QEvent {
public:
    GraphNotifyEvent(QEvent::Type type, qintptr instanceData)
        : QEvent(type)
        , m_instanceData(instanceData)
    {
    }
    qintptr instanceData() const { return m_instanceData; }

private:
    qintptr m_instanceData;
};

// A graph's event queue: events are queued from any thread and taken on the UI thread. For each event queued
// while a receiver is registered, one GraphNotifyEvent is posted to it.
class GraphEventQueue {
public:
    struct Event {
        long code = 0;
        qintptr param1 = 0;
        qintptr param2 = 0;
    };

    // From now on, posts one message of `type` per queued event to `receiver`; null stops the posting.
    void setReceiver(QObject *receiver, QEvent::Type type, qintptr instanceData);
    void push(const Event &event);
    // The oldest event, waiting at most timeoutMs for one; nothing when the queue stayed empty.
    std::optional<Event> take(int timeoutMs);
    void clear();

private:
    std::mutex m_mutex;
    std::condition_variable m_added;
    std::deque<Event> m_events;
    QPointer<QObject> m_receiver;
    QEvent::Type m_type = QEvent::None;
    qintptr m_instanceData = 0;
};
