#pragma once

#include "cut/graph/Interfaces.h"

#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

// The filter graph manager (CLSID_FilterGraph): holds the filters, connects their pins, runs them on one
// streaming thread and queues their events. Releasing the last reference stops the graph (joining the
// thread) and frees the filters.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          private IFilterGraphSite {
public:
    FilterGraph();
    ~FilterGraph() override;

    HResult AddFilter(const std::shared_ptr<IBaseFilter> &filter, const QString &name) override;
    HResult Connect(const std::shared_ptr<IPin> &out, const std::shared_ptr<IPin> &in) override;

    HResult Run() override;
    HResult Stop() override;
    HResult GetState(long timeoutMs, FILTER_STATE *state) override;

    HResult SetNotifyWindow(QObject *receiver, int messageType, LONG_PTR instance) override;
    HResult GetEvent(long *code, LONG_PTR *param1, LONG_PTR *param2, long timeoutMs) override;
    HResult FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) override;
    QString lastErrorMessage() const override;

private:
    void Notify(long code, LONG_PTR param1, LONG_PTR param2) override;
    void ReportError(HResult hr, const QString &message) override;
    bool StopRequested() const override;
    std::stop_token stopToken() const override;
    void streamingThread(std::vector<std::shared_ptr<IStreamingSource>> sources);
    void stopFilters();

    std::vector<std::shared_ptr<IBaseFilter>> m_filters;
    FILTER_STATE m_state = State_Stopped;
    std::thread m_thread;
    std::stop_source m_stop; // one per run: replaced only while no streaming thread runs

    GraphEventQueue m_events;
    mutable std::mutex m_endMutex; // guards the end of the run, below
    bool m_completeQueued = false;
    bool m_errorQueued = false;
    QString m_errorMessage;
};
