/*
 * Takes one cut from plan to finished output: the request is split into pieces, each piece gets
 * its own graph, and the graphs run one after the other. build() prepares all graphs, run() starts
 * the first, and takeEvent() starts the next whenever the current one reports its end. m_current
 * selects the graph that events, progress and stopping refer to, so m_graphs and m_pieces must
 * keep the same order. State changes go through enter(), which sets the failure text along with
 * the state.
 */
#include "cut/CutJob.h"

#include "core/CutFiles.h"
#include "core/FileNames.h"
#include "core/Texts.h"
#include "cut/CutChain.h"
#include "cut/CutGraph.h"
#include "cut/filters/FileWriter.h"

#include <algorithm>

// The control and events pointers stay null until startLink() reaches this graph; takeEvent(),
// stop() and the destructor test for that.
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

// With m_join false, an input of one link takes the plain path in build(). The other constructor
// never does, even for a single range.
CutJob::CutJob(const QString &inputFile, const QString &outputFile, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd)
    : m_inputFile(inputFile)
    , m_outputFile(outputFile)
    , m_ranges{CutTimeRange{cutStart, cutEnd}}
    , m_join(false)
    , m_cutStart(cutStart)
    , m_cutEnd(cutEnd)
{
}

// An empty list is tolerated here, since front() and back() on it would be undefined; build() then
// refuses it.
CutJob::CutJob(const QString &inputFile, const QString &outputFile, const std::vector<CutTimeRange> &ranges)
    : m_inputFile(inputFile)
    , m_outputFile(outputFile)
    , m_ranges(ranges)
    , m_join(true)
    , m_cutStart(ranges.empty() ? 0 : ranges.front().start)
    , m_cutEnd(ranges.empty() ? 0 : ranges.back().end)
{
}

// With a duration of 100, removing [30, 60) keeps [0, 30) and [60, 100). Removing [0, 60) keeps
// only [60, 100), and removing everything gives an empty list, which build() refuses.
std::vector<CutTimeRange> CutJob::keptAround(REFERENCE_TIME duration, REFERENCE_TIME start, REFERENCE_TIME end)
{
    std::vector<CutTimeRange> kept;
    if (start > 0)
        kept.push_back({0, std::min(start, duration)});
    if (end < duration)
        kept.push_back({std::max<REFERENCE_TIME>(end, 0), duration});
    return kept;
}

CutJob::~CutJob()
{
    // Stopping comes first, so that no streaming thread is still running when its notification is
    // withdrawn and its interfaces are released.
    for (const auto &graph : m_graphs) {
        if (graph->control)
            graph->control->Stop();
        if (graph->events)
            graph->events->SetNotifyWindow(nullptr, 0, 0);
        graph->control.reset();
        graph->events.reset();
        graph->cut.release();
    }
}

bool CutJob::build()
{
    Q_ASSERT(m_state == State::Created);
    if (m_state != State::Created)
        return false;
    if (m_ranges.empty()) {
        enter(State::Unbuilt, Texts::selectionOutsideFile());
        return false;
    }
    QString error;
    const std::optional<std::vector<OggLink>> links = findOggLinks(m_inputFile, &error);
    if (!links) {
        enter(State::Unbuilt, messageAboutFile(m_inputFile, error));
        return false;
    }
    std::vector<CutLinkOptions> options;
    if (links->size() == 1 && !m_join) {
        // No chain: one graph over the whole file, which tells what is wrong with it.
        CutPiece piece;
        // The requested range goes to the graph unclipped, and the default options mean no window,
        // no chain and no changed serials.
        piece.start = m_cutStart;
        piece.end = m_cutEnd;
        piece.length = m_cutEnd - m_cutStart;
        m_pieces = {piece};
        options.emplace_back();
    } else {
        // A copy, because the links found are const and timeOggLinks() fills in their times and
        // picture flags. The picture test below therefore has to follow it.
        std::vector<OggLink> timed = *links;
        if (!timeOggLinks(m_inputFile, timed, &error)) {
            enter(State::Unbuilt, messageAboutFile(m_inputFile, error));
            return false;
        }
        if (m_join && std::any_of(timed.begin(), timed.end(), [](const OggLink &l) { return l.picture; })) {
            enter(State::Unbuilt, Texts::joinWithPictures());
            return false;
        }
        m_pieces = planCutPieces(timed, m_ranges);
        if (m_pieces.empty()) {
            enter(State::Unbuilt, Texts::selectionOutsideFile());
            return false;
        }
        // From here on position(), verify() and buildFailure() work by pieces instead of by the
        // one requested range.
        m_plain = false;
        // A single piece needs no shared output: m_chain stays null and its writer works as for a
        // plain cut.
        if (m_pieces.size() > 1)
            m_chain = std::make_shared<ChainedOutput>();
        for (std::size_t i = 0; i < m_pieces.size(); ++i) {
            CutLinkOptions link;
            // An input of one link is read whole, so a joined cut of it needs no window.
            if (timed.size() > 1) {
                link.windowBegin = m_pieces[i].windowBegin;
                link.windowEnd = m_pieces[i].windowEnd;
            }
            link.chain = m_chain;
            link.lastLink = i + 1 == m_pieces.size();
            link.serials = m_pieces[i].serials;
            options.push_back(link);
        }
    }
    // Every graph is built before the first one runs, so a later piece that is refused ends the
    // job before streaming starts.
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        // Added before it is built, so that whatever a failed build leaves is held until the job
        // is destroyed. The count is then already this link's number, starting at 1, for the
        // message.
        m_graphs.push_back(std::make_unique<Graph>());
        const CutGraphResult built = buildCutGraph(m_graphs.back()->cut, m_inputFile, m_outputFile, m_pieces[i].start,
                                                   m_pieces[i].end, m_comments, options[i]);
        if (!built.ok()) {
            enter(State::Unbuilt, buildFailure(built.message.isEmpty() ? messageForHResult(built.hr) : built.message));
            return false;
        }
    }
    enter(State::Built);
    return true;
}

// A link after the first that cannot be cut is named, so that the message is not taken for the whole file's.
QString CutJob::buildFailure(const QString &message)
{
    if (m_plain || m_pieces.size() < 2)
        return message;
    return Texts::chainLinkFailed(int(m_graphs.size()), message);
}

bool CutJob::startLink(std::size_t index)
{
    Graph &g = *m_graphs[index];
    if (QueryInterface(g.cut.graph, &g.events).failed() || QueryInterface(g.cut.graph, &g.control).failed()) {
        enter(State::Failed, messageForHResult(E_NOINTERFACE));
        return false;
    }
    // Set before Run(), so that events queued right after the start are posted too.
    g.events->SetNotifyWindow(m_receiver, NotifyEventType, 1);
    const HResult hr = g.control->Run();
    if (hr.failed()) {
        g.events->SetNotifyWindow(nullptr, 0, 0);
        enter(State::Failed, g.errorText(hr));
        return false;
    }
    return true;
}

bool CutJob::run(QObject *receiver)
{
    Q_ASSERT(m_state == State::Built);
    if (m_state != State::Built)
        return false;
    m_receiver = receiver;
    m_current = 0;
    if (!startLink(0))
        return false;
    // Entered only after a successful start; a refused start has already gone from Built to
    // Failed.
    enter(State::Running);
    return true;
}

CutJob::Event CutJob::takeEvent(long timeoutMs)
{
    if (m_current >= m_graphs.size() || !m_graphs[m_current]->events)
        return Event::None;
    Graph &g = *m_graphs[m_current];
    long code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    if (g.events->GetEvent(&code, &param1, &param2, timeoutMs).failed())
        return Event::None;
    g.events->FreeEventParams(code, param1, param2);
    if (code == EC_COMPLETE) {
        // Of three graphs, the first two ends are reported as Other and only the third as
        // Complete.
        if (m_current + 1 < m_graphs.size()) {
            // One link is written: the next one's graph goes on with the output.
            if (m_state != State::Running || m_stopping)
                return Event::Other;
            g.control->Stop();
            g.events->SetNotifyWindow(nullptr, 0, 0);
            ++m_current;
            if (!startLink(m_current))
                return Event::Failed;
            return Event::Other;
        }
        // An event may still be taken after the job has ended, and a final state must not be left
        // again.
        if (m_state == State::Running)
            enter(State::Complete);
        return Event::Complete;
    }
    if (code == EC_ERRORABORT) {
        if (m_state == State::Running)
            enter(State::Failed, buildFailure(g.errorText(HResult(static_cast<std::uint32_t>(param1)))));
        return Event::Failed;
    }
    return Event::Other;
}

CutJob::State CutJob::stop()
{
    if (m_current >= m_graphs.size() || !m_graphs[m_current]->control)
        return m_state;
    // Set before the queue is drained, so that a link's end found there does not start the next
    // graph.
    m_stopping = true;
    m_graphs[m_current]->control->Stop(); // joins the streaming thread
    // The end may have been queued just before the stop: then the cut ended by itself after all.
    while (m_state == State::Running && takeEvent(0) != Event::None) {
    }
    if (m_state == State::Running)
        enter(State::Stopped);
    // A chain stopped between two links holds its output open: it goes now, as a stopped cut's does.
    if (m_state != State::Complete && m_chain)
        m_chain->discard();
    return m_state;
}

VerifyResult CutJob::verify()
{
    Q_ASSERT(m_state == State::Complete);
    // An output written in place returns the default result, and the test hook is not called for
    // it.
    if (m_state != State::Complete || outputTarget(m_outputFile).writtenInPlace())
        return {};
    if (m_afterComplete)
        m_afterComplete(m_outputFile);
    VerifyResult verified = m_plain ? verifyExcerpt(m_inputFile, m_outputFile, m_cutStart, m_cutEnd)
                                    : verifyChainedExcerpt(m_inputFile, m_outputFile, m_pieces);
    verified.mismatch = messageAboutFile(m_outputFile, verified.mismatch);
    return verified;
}

std::optional<REFERENCE_TIME> CutJob::position() const
{
    if (m_current >= m_graphs.size() || !m_graphs[m_current]->cut.seeking)
        return std::nullopt;
    REFERENCE_TIME current = 0;
    if (m_graphs[m_current]->cut.seeking->GetCurrentPosition(&current).failed())
        return std::nullopt;
    if (m_plain)
        return current;
    // What the links written so far hold, and the running one up to its position.
    REFERENCE_TIME done = 0;
    REFERENCE_TIME total = 0;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const CutPiece &piece = m_pieces[i];
        total += piece.length;
        // With pieces of length 10 and 20, the second running from 5 and now at 12, done is 10 + 7
        // = 17. The clamp keeps a position outside the piece from counting below zero or beyond
        // its length.
        if (i < m_current)
            done += piece.length;
        else if (i == m_current)
            done += std::clamp<REFERENCE_TIME>(current - piece.start, 0, piece.length);
    }
    // The pieces of a single range follow each other without gaps on the time line, so the sum can
    // be added directly.
    if (!m_join)
        return m_cutStart + done;
    if (total <= 0)
        return m_cutStart;
    // Ranges [10, 20) and [50, 80) hold 40 in total; with 20 done the result is 10 + 20 * 70 / 40
    // = 45. The product of two times can exceed 64 bits, hence the wider type.
    return m_cutStart + REFERENCE_TIME(static_cast<__int128>(done) * (m_cutEnd - m_cutStart) / total);
}

int CutJob::outputLinks() const
{
    // Zero until build() has planned the pieces.
    return int(m_pieces.size());
}

void CutJob::enter(State next, const QString &failureMessage)
{
    // Checked by assertion only: where assertions are compiled out, any transition is carried out,
    // so callers test the state first.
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
    // A failure text is required for Unbuilt and Failed and forbidden for the other states.
    Q_ASSERT((next == State::Unbuilt || next == State::Failed) == !failureMessage.isEmpty());
    m_state = next;
    m_failureMessage = failureMessage;
}
