/*
 * Holds a chain of filters, pushes data through it on one streaming thread and queues events for
 * the caller. Filters are added and connected while the graph is stopped; Run pauses them and
 * starts the thread, which lets the sources stream in turn. Completion and errors come back
 * through Notify and ReportError, and the caller collects them with GetEvent. After a run has
 * ended the state stays Running until Stop joins the thread, so Stop must come before the next
 * Run.
 */
#include "FilterGraph.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>

FilterGraph::FilterGraph() = default;

FilterGraph::~FilterGraph()
{
    // The streaming thread calls into the filters, so it must have ended before they are detached
    // and released.
    Stop();
    for (auto &filter : m_filters)
        filter->JoinFilterGraph(nullptr, {});
    m_filters.clear();
}

HResult FilterGraph::AddFilter(const std::shared_ptr<IBaseFilter> &filter, const QString &name)
{
    if (!filter)
        return E_POINTER;
    if (m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    for (const auto &f : m_filters)
        if (f == filter)
            return E_INVALIDARG;
    m_filters.push_back(filter);
    filter->JoinFilterGraph(this, name);
    return S_OK;
}

HResult FilterGraph::Connect(const std::shared_ptr<IPin> &out, const std::shared_ptr<IPin> &in)
{
    if (!out || !in)
        return E_POINTER;
    if (m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // Both start at the wrong direction, so a pin that leaves its variable untouched is refused.
    PIN_DIRECTION outDirection = PINDIR_INPUT;
    PIN_DIRECTION inDirection = PINDIR_OUTPUT;
    out->QueryDirection(&outDirection);
    in->QueryDirection(&inDirection);
    if (outDirection != PINDIR_OUTPUT || inDirection != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    return out->Connect(in, nullptr);
}

HResult FilterGraph::Run()
{
    // Also protects m_thread: assigning to a thread that is still joinable would terminate the
    // program.
    if (m_state == State_Running)
        return S_OK;
    {
        std::lock_guard lock(m_eventMutex);
        m_completeQueued = false;
        m_errorQueued = false;
        m_errorMessage.clear();
    }
    // Stop leaves this flag set; uncleared, the new thread would quit after its first source
    // without an event.
    m_stopRequested = false;
    // Downstream filters were added last: prepare them first so that the output exists before data flows.
    for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it) {
        const HResult hr = (*it)->Pause();
        if (hr.failed()) {
            const QString text = (*it)->ErrorText();
            // Filters already paused are undone here, and the state is still Stopped, so Run can
            // be tried again.
            stopFilters();
            std::lock_guard lock(m_eventMutex);
            m_errorMessage = text.isEmpty() ? messageForHResult(hr) : text;
            return hr;
        }
    }
    // Sources keep the order in which they were added, and the thread gets its own references to
    // them.
    std::vector<std::shared_ptr<IStreamingSource>> sources;
    for (const auto &filter : m_filters)
        if (auto source = std::dynamic_pointer_cast<IStreamingSource>(filter))
            sources.push_back(std::move(source));
    m_state = State_Running;
    m_thread = std::thread(&FilterGraph::streamingThread, this, std::move(sources));
    return S_OK;
}

void FilterGraph::streamingThread(std::vector<std::shared_ptr<IStreamingSource>> sources)
{
    HResult hr = S_OK;
    for (const auto &source : sources) {
        hr = source->Stream();
        if (hr.failed() || m_stopRequested)
            break;
    }
    // Either Stop was called, which needs no event, or ReportError set the flag and has queued its
    // own.
    if (m_stopRequested)
        return;
    bool finished;
    {
        std::lock_guard lock(m_eventMutex);
        finished = m_completeQueued || m_errorQueued;
    }
    // A source that failed without saying why, or a graph whose data never reached a sink, must not
    // leave the caller waiting for an end that never comes.
    if (hr.failed())
        ReportError(hr, messageForHResult(hr));
    else if (!finished)
        ReportError(VFW_E_NOT_CONNECTED, messageForHResult(VFW_E_NOT_CONNECTED));
}

HResult FilterGraph::Stop()
{
    // The flag goes first so that a source can notice it and return; join waits for that. Must not
    // be called on the streaming thread, which cannot join itself.
    m_stopRequested = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_state != State_Stopped) {
        stopFilters();
        m_state = State_Stopped;
    }
    return S_OK;
}

void FilterGraph::stopFilters()
{
    for (const auto &filter : m_filters)
        filter->Stop();
}

HResult FilterGraph::GetState(long, FILTER_STATE *state)
{
    if (!state)
        return E_POINTER;
    *state = m_state;
    return S_OK;
}

HResult FilterGraph::SetNotifyWindow(QObject *receiver, int messageType, LONG_PTR)
{
    std::lock_guard lock(m_eventMutex);
    m_receiver = receiver;
    m_messageType = messageType;
    return S_OK;
}

HResult FilterGraph::GetEvent(long *code, LONG_PTR *param1, LONG_PTR *param2, long timeoutMs)
{
    if (!code || !param1 || !param2)
        return E_POINTER;
    std::unique_lock lock(m_eventMutex);
    // A negative timeout counts as 0, so -5 just polls. An event that is already queued returns at
    // once.
    if (!m_eventAdded.wait_for(lock, std::chrono::milliseconds(std::max(0L, timeoutMs)), [this] { return !m_events.empty(); }))
        return E_ABORT;
    const Event event = m_events.front();
    m_events.pop_front();
    *code = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
}

HResult FilterGraph::FreeEventParams(long, LONG_PTR, LONG_PTR)
{
    // Event parameters are plain numbers: nothing to free.
    return S_OK;
}

QString FilterGraph::lastErrorMessage() const
{
    std::lock_guard lock(m_eventMutex);
    return m_errorMessage;
}

void FilterGraph::Notify(long code, LONG_PTR param1, LONG_PTR param2)
{
    {
        std::lock_guard lock(m_eventMutex);
        // The first completion or error ends the run and later completions are dropped; other
        // codes pass every time.
        if (code == EC_COMPLETE) {
            if (m_completeQueued || m_errorQueued)
                return;
            m_completeQueued = true;
        }
    }
    queueEvent({code, param1, param2});
}

void FilterGraph::ReportError(HResult hr, const QString &message)
{
    {
        std::lock_guard lock(m_eventMutex);
        if (m_errorQueued || m_completeQueued)
            return;
        m_errorQueued = true;
        m_errorMessage = message.isEmpty() ? messageForHResult(hr) : message;
    }
    // The error ends the run: the other filters stop at their next check.
    m_stopRequested = true;
    // Going through 32 bits keeps the sign: 0x80004005 arrives as -2147467259, not as 2147500037.
    queueEvent({EC_ERRORABORT, static_cast<LONG_PTR>(static_cast<std::int32_t>(hr.code())), 0});
}

bool FilterGraph::StopRequested() const
{
    return m_stopRequested;
}

void FilterGraph::queueEvent(const Event &event)
{
    std::lock_guard lock(m_eventMutex);
    m_events.push_back(event);
    m_eventAdded.notify_all();
    // The posted event carries no data, it just prompts the receiver to call GetEvent. Qt takes
    // ownership of it and delivers it on the receiver's thread.
    if (m_receiver)
        QCoreApplication::postEvent(m_receiver.data(), new QEvent(static_cast<QEvent::Type>(m_messageType)));
}
