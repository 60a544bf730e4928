#include "cut/CutJob.h"

#include "core/CutFiles.h"
#include "cut/CutGraph.h"

struct CutJob::Graph {
    CutGraphHolder cut;
    std::shared_ptr<IMediaControl> control;
    std::shared_ptr<IMediaEventEx> events;

    // The graph's own explanation of its failure when it has one.
    QString errorText(HResult hr) const
    {
        if (events) {
            if (const QString text = events->lastErrorMessage(); !text.isEmpty())
                return text;
        }
        return messageForHResult(hr);
    }
};

CutJob::CutJob(const QString &inputFile, const QString &outputFile, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd)
    : m_inputFile(inputFile)
    , m_outputFile(outputFile)
    , m_cutStart(cutStart)
    , m_cutEnd(cutEnd)
{
}

CutJob::~CutJob()
{
    if (!m_graph)
        return;
    if (m_graph->control)
        m_graph->control->Stop();
    if (m_graph->events)
        m_graph->events->SetNotifyWindow(nullptr, 0, 0);
    m_graph->control.reset();
    m_graph->events.reset();
    m_graph->cut.release();
}

bool CutJob::build()
{
    Q_ASSERT(m_state == State::Created);
    if (m_state != State::Created)
        return false;
    m_graph = std::make_unique<Graph>();
    const CutGraphResult built = buildCutGraph(m_graph->cut, m_inputFile, m_outputFile, m_cutStart, m_cutEnd, m_comments);
    if (!built.ok()) {
        enter(State::Unbuilt, built.message.isEmpty() ? messageForHResult(built.hr) : built.message);
        return false;
    }
    enter(State::Built);
    return true;
}

bool CutJob::run(QObject *receiver)
{
    Q_ASSERT(m_state == State::Built);
    if (m_state != State::Built)
        return false;
    Graph &g = *m_graph;
    if (QueryInterface(g.cut.graph, &g.events).failed() || QueryInterface(g.cut.graph, &g.control).failed()) {
        enter(State::Failed, messageForHResult(E_NOINTERFACE));
        return false;
    }
    g.events->SetNotifyWindow(receiver, NotifyEventType, 1);
    const HResult hr = g.control->Run();
    if (hr.failed()) {
        g.events->SetNotifyWindow(nullptr, 0, 0);
        enter(State::Failed, g.errorText(hr));
        return false;
    }
    enter(State::Running);
    return true;
}

CutJob::Event CutJob::takeEvent(long timeoutMs)
{
    if (!m_graph || !m_graph->events)
        return Event::None;
    long code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    if (m_graph->events->GetEvent(&code, &param1, &param2, timeoutMs).failed())
        return Event::None;
    m_graph->events->FreeEventParams(code, param1, param2);
    if (code == EC_COMPLETE) {
        if (m_state == State::Running)
            enter(State::Complete);
        return Event::Complete;
    }
    if (code == EC_ERRORABORT) {
        if (m_state == State::Running)
            enter(State::Failed, m_graph->errorText(HResult(static_cast<std::uint32_t>(param1))));
        return Event::Failed;
    }
    return Event::Other;
}

CutJob::State CutJob::stop()
{
    if (!m_graph || !m_graph->control)
        return m_state;
    m_graph->control->Stop(); // joins the streaming thread
    // The end may have been queued just before the stop: then the cut ended by itself after all.
    while (m_state == State::Running && takeEvent(0) != Event::None) {
    }
    if (m_state == State::Running)
        enter(State::Stopped);
    return m_state;
}

VerifyResult CutJob::verify()
{
    Q_ASSERT(m_state == State::Complete);
    if (m_state != State::Complete || outputTarget(m_outputFile).writtenInPlace())
        return {};
    if (m_afterComplete)
        m_afterComplete(m_outputFile);
    return verifyExcerpt(m_inputFile, m_outputFile, m_cutStart, m_cutEnd);
}

std::optional<REFERENCE_TIME> CutJob::position() const
{
    if (!m_graph || !m_graph->cut.seeking)
        return std::nullopt;
    REFERENCE_TIME current = 0;
    if (m_graph->cut.seeking->GetCurrentPosition(&current).failed())
        return std::nullopt;
    return current;
}

void CutJob::enter(State next, const QString &failureMessage)
{
    [[maybe_unused]] const auto allowed = [this, next] {
        switch (m_state) {
        case State::Created:
            return next == State::Built || next == State::Unbuilt;
        case State::Built:
            return next == State::Running || next == State::Failed;
        case State::Running:
            return next == State::Complete || next == State::Failed || next == State::Stopped;
        case State::Unbuilt:
        case State::Complete:
        case State::Failed:
        case State::Stopped:
            return false;
        }
        return false;
    };
    Q_ASSERT(allowed());
    Q_ASSERT((next == State::Unbuilt || next == State::Failed) == !failureMessage.isEmpty());
    m_state = next;
    m_failureMessage = failureMessage;
}
