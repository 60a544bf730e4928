/*
 * Runs a set of connected filters: Run pauses them, then one thread calls Stream on each source in
 * turn until one fails or a stop is requested. Filters answer through Notify and ReportError,
 * which queue events for the caller to take with GetEvent. The flags under m_endMutex make a
 * completion and a reported error exclude each other within a run. Stop and ReportError both trip
 * the stop source, which filters watch through its token.
 */
#include "cut/graph/FilterGraph.h"

#include <algorithm>
#include <climits>

FilterGraph::FilterGraph() = default;

FilterGraph::~FilterGraph()
{
    Stop();
    // Others may still hold a filter, so each one is told to forget this graph before the graph
    // goes away.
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
    // The state stays running after the data has ended, so a new run needs a Stop() first.
    if (m_state == State_Running)
        return S_OK;
    {
        std::lock_guard lock(m_endMutex);
        m_completeQueued = false;
        m_errorQueued = false;
        m_errorMessage.clear();
    }
    // A stop source cannot be reset, so each run gets a new one. Tokens from an earlier run stay
    // stopped, so filters must fetch theirs from Pause() onwards.
    m_stop = std::stop_source();
    // Downstream filters were added last: prepare them first so that the output exists before data flows.
    for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it) {
        const HResult hr = (*it)->Pause();
        if (hr.failed()) {
            const QString text = (*it)->ErrorText();
            // Stops every filter, also those not yet paused. The state is still stopped, so a
            // later Stop() would skip this. The failure goes to the caller as the return value,
            // with no event queued.
            stopFilters();
            std::lock_guard lock(m_endMutex);
            m_errorMessage = text.isEmpty() ? messageForHResult(hr) : text;
            return hr;
        }
    }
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
        if (hr.failed() || m_stop.stop_requested())
            break;
    }
    // No event is needed here: either the caller asked for the stop, or ReportError tripped it and
    // queues the error itself.
    if (m_stop.stop_requested())
        return;
    bool finished;
    {
        std::lock_guard lock(m_endMutex);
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
    // The request comes first so that waits on the token wake and the join can finish. Filters are
    // stopped after the join, when no Stream() call is running any more. The streaming thread must
    // not call this, as it cannot join itself.
    m_stop.request_stop();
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

HResult FilterGraph::SetNotifyWindow(QObject *receiver, int messageType, LONG_PTR instance)
{
    m_events.setReceiver(receiver, static_cast<QEvent::Type>(messageType), instance);
    return S_OK;
}

HResult FilterGraph::GetEvent(long *code, LONG_PTR *param1, LONG_PTR *param2, long timeoutMs)
{
    if (!code || !param1 || !param2)
        return E_POINTER;
    // Limits the timeout to what an int holds; a negative one, such as -1, becomes 0.
    const auto event = m_events.take(int(std::clamp<long>(timeoutMs, 0, INT_MAX)));
    if (!event)
        return E_ABORT;
    *code = event->code;
    *param1 = event->param1;
    *param2 = event->param2;
    return S_OK;
}

HResult FilterGraph::FreeEventParams(long, LONG_PTR, LONG_PTR)
{
    // Event parameters are plain numbers: nothing to free.
    return S_OK;
}

QString FilterGraph::lastErrorMessage() const
{
    std::lock_guard lock(m_endMutex);
    return m_errorMessage;
}

void FilterGraph::Notify(long code, LONG_PTR param1, LONG_PTR param2)
{
    {
        std::lock_guard lock(m_endMutex);
        // The first completion counts and later ones are dropped, as is one that follows an error.
        // Other codes pass unchecked.
        if (code == EC_COMPLETE) {
            if (m_completeQueued || m_errorQueued)
                return;
            m_completeQueued = true;
        }
    }
    m_events.push({code, param1, param2});
}

void FilterGraph::ReportError(HResult hr, const QString &message)
{
    {
        std::lock_guard lock(m_endMutex);
        // An error after the end is dropped, so the kept message stays that of the first error.
        if (m_errorQueued || m_completeQueued)
            return;
        m_errorQueued = true;
        m_errorMessage = message.isEmpty() ? messageForHResult(hr) : message;
    }
    // The error ends the run: the other filters stop at their next check.
    m_stop.request_stop();
    // The code passes through a signed 32-bit value, so 0x80004005 arrives in param1 as
    // -2147467259.
    m_events.push({EC_ERRORABORT, static_cast<LONG_PTR>(static_cast<std::int32_t>(hr.code())), 0});
}

bool FilterGraph::StopRequested() const
{
    return m_stop.stop_requested();
}

std::stop_token FilterGraph::stopToken() const
{
    return m_stop.get_token();
}
