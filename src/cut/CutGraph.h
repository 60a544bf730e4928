#pragma once

// Builds the cut graph: File Source -> Ogg splitter -> Ogg multiplexer -> File Writer, seeked to the
// selection. Used by the progress dialog and by the command-line cutter.
//
// Typical use:
//     CutGraphHolder cut;
//     const CutGraphResult built = buildCutGraph(cut, input, output, cutStart, cutEnd);
//     if (!built.ok()) { show built.message; release cut; }
//     query IMediaEventEx on cut.graph: SetNotifyWindow(receiver, QEvent::User + 100, 1)
//     query IMediaControl on cut.graph: Run() (on failure: cutGraphErrorText(cut, hr))
//     poll cut.seeking->GetCurrentPosition() for progress (the input's time, CutStart .. CutEnd);
//     per posted event: GetEvent(&code, &p1, &p2, 1), FreeEventParams; EC_COMPLETE (1): the output is
//     complete and closed; EC_ERRORABORT (3): failed, p1 holds the HResult, the text is
//     IMediaEventEx::lastErrorMessage().
//     Cancel: IMediaControl::Stop() (returns after the streaming thread has ended).
//     Release: cut.release() (seeking first, then the graph), which stops the graph if it still runs.

#include "core/MediaTime.h"
#include "cut/graph/Interfaces.h"

#include <QString>

#include <memory>

// What the build left, as far as it went: release it whatever the result.
struct CutGraphHolder {
    std::shared_ptr<IGraphBuilder> graph;
    std::shared_ptr<IMediaSeeking> seeking;
    void release()
    {
        seeking.reset();
        graph.reset();
    }
};

struct CutGraphResult {
    HResult hr = S_OK;
    QString message; // the user's text of the failure; empty on success
    bool ok() const { return hr.succeeded(); }
};

// Steps 1 to 12 of the build, in order: create the graph and the four filters by class id (source,
// splitter, muxer, writer), add them, load the input, name the output, enable all streams, connect source
// to splitter, connect each splitter output to a free multiplexer input, connect the multiplexer's output to
// the writer, take IMediaSeeking from the multiplexer's output pin and set the absolute range.
// Fails on a creation failure, a missing interface ("Interface not supported"), a splitter that offers no
// stream (with the splitter's reason: not an Ogg file, a stream kind that cannot be cut, ...), a stream that
// no multiplexer input accepts (the message names the stream: no stream is ever left out silently), or a
// multiplexer without an output pin.
CutGraphResult buildCutGraph(CutGraphHolder &holder, const QString &inputFile, const QString &outputFile,
                             REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd);

// The user's text for a failure of the built graph (for instance of Run): the graph's own explanation when
// it has one, else messageForHResult(hr).
QString cutGraphErrorText(const CutGraphHolder &holder, HResult hr);
