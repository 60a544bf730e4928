#pragma once

#include "core/MediaTime.h"
#include "cut/Comments.h"
#include "cut/CutVerify.h"

#include <QEvent>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
struct CutPiece;

// A range of the input's time line, [start, end).
struct CutTimeRange {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
};

// One cut of [cutStart, cutEnd) of an Ogg input into a new file: builds the cut graph (file source -> Ogg
// splitter -> Ogg multiplexer -> file writer) seeked to the range, runs it on the graph's own streaming
// thread and tells how it ended. The calls are made on one thread, that of the receiver given to run().
//
//     CutJob job(input, output, cutStart, cutEnd);
//     job.build()          false: failureMessage() says why; what was built is held until the job ends
//     job.run(receiver)    one NotifyEventType event is posted to the receiver per event the graph queues;
//                          false: failureMessage() says why, and nothing runs
//     per posted event     job.takeEvent(): Complete, Failed (failureMessage()), or nothing that ends the cut
//     progress             job.position(), the input's time from cutStart rising to cutEnd
//     cancel               job.stop(), which returns once the streaming thread has ended
//     after Complete       job.verify() reads the excerpt back (see verifyExcerpt) before it is called done
// The output appears only when the excerpt is complete (see FileWriter): until then the excerpt is written to
// a temporary file beside it. Destroying the job stops a cut that still runs and releases the graph; a cut
// that did not complete leaves an existing output as it was.
//
// A chained input (see CutChain.h) is cut link by link: the time line runs on over the links, and an excerpt
// that spans links is written as a chain, one cut graph a link run one after the other into the one output.
// A joined cut writes several ranges of the input, in the order given, as one chained output (each range a
// link of its own, or more where it spans links of the input); files with pictures are refused, as players
// do not play chained video reliably. The calls and events are the same for all three.
class CutJob {
public:
    // The message posted to the receiver for each event the graph queues. It carries nothing: the receiver
    // takes one event with takeEvent() per message.
    static constexpr QEvent::Type NotifyEventType = QEvent::Type(QEvent::User + 100);

    enum class State {
        Created,  // nothing built yet
        Unbuilt,  // the build failed (failureMessage()); what it built is held until the job ends
        Built,    // built and seeked to the range; nothing runs
        Running,  // the graph streams on its thread
        Complete, // the excerpt is written and its file closed
        Failed,   // Run or the running cut failed (failureMessage()); an output file is as it was
        Stopped,  // stopped before its end; an output file is as it was
    };

    enum class Event {
        None,     // no event was queued
        Complete, // the end of the excerpt: the job is Complete
        Failed,   // the cut failed while running: the job is Failed
        Other,    // an event that ends nothing
    };

    CutJob(const QString &inputFile, const QString &outputFile, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd);
    // A joined cut of `ranges` (at least one). cutStart() and cutEnd() are then the first range's start and the
    // last range's end, and position() rises between them in proportion to what has been written.
    CutJob(const QString &inputFile, const QString &outputFile, const std::vector<CutTimeRange> &ranges);
    ~CutJob();
    CutJob(const CutJob &) = delete;

    // What removing [start, end) from an input of `duration` keeps: the parts before and after it (none that
    // would be empty), for a joined cut.
    static std::vector<CutTimeRange> keptAround(REFERENCE_TIME duration, REFERENCE_TIME start, REFERENCE_TIME end);
    CutJob &operator=(const CutJob &) = delete;

    // Before build(): the comments each stream of the excerpt gets instead of the input's (for the kinds that
    // can rewrite them; the others keep theirs).
    void setCommentOverride(const CommentOverride &comments) { m_comments = comments; }
    // A seam for tests: called with the output's name once the cut is complete, before verify() reads it.
    void setAfterComplete(std::function<void(const QString &output)> hook) { m_afterComplete = std::move(hook); }

    // Created -> Built, or Unbuilt.
    bool build();
    // Built -> Running, or Failed. Events are posted to `receiver` from now on (none when it is null).
    bool run(QObject *receiver);
    // Takes the oldest event of the graph, waiting at most timeoutMs for one.
    Event takeEvent(long timeoutMs = 1);
    // Ends a running cut and returns once its streaming thread has ended. A cut that reached its end (or
    // failed) just before is Complete (or Failed) after all; else it is Stopped. Harmless in any state.
    State stop();
    // In Complete: reads the excerpt back and compares it with the input's range. An output written in place
    // (a device, a FIFO, standard output) cannot be read back: then `checked` is false and nothing is said.
    VerifyResult verify();

    // The progress of a built cut in the input's time: cutStart before the first data, rising, cutEnd at the
    // end. Nothing before the graph is built.
    std::optional<REFERENCE_TIME> position() const;
    State state() const { return m_state; }
    // The user's text of the failure in Unbuilt and Failed; empty otherwise.
    QString failureMessage() const { return m_failureMessage; }

    REFERENCE_TIME cutStart() const { return m_cutStart; }
    REFERENCE_TIME cutEnd() const { return m_cutEnd; }
    // After build(): how many links the output has (1 for an excerpt of one link).
    int outputLinks() const;

private:
    void enter(State next, const QString &failureMessage = {});
    QString buildFailure(const QString &message);
    bool startLink(std::size_t index);

    struct Graph;
    std::vector<std::unique_ptr<Graph>> m_graphs; // one a link of the output
    std::vector<CutPiece> m_pieces;
    std::shared_ptr<class ChainedOutput> m_chain;
    std::size_t m_current = 0; // the link whose graph runs
    bool m_plain = true;       // one graph over the whole input, as for a file that is no chain
    bool m_stopping = false;
    QObject *m_receiver = nullptr;
    const QString m_inputFile;
    const QString m_outputFile;
    const std::vector<CutTimeRange> m_ranges;
    const bool m_join;
    const REFERENCE_TIME m_cutStart;
    const REFERENCE_TIME m_cutEnd;
    State m_state = State::Created;
    QString m_failureMessage;
    CommentOverride m_comments;
    std::function<void(const QString &)> m_afterComplete;
};
