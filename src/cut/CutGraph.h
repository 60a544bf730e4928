#pragma once

// Builds the cut graph: File Source -> Ogg splitter -> Ogg multiplexer -> File Writer, seeked to the
// selection. CutJob builds, runs and ends it; only the cut library and its tests see this header.

#include "core/MediaTime.h"
#include "cut/Comments.h"
#include "cut/graph/Interfaces.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class ChainedOutput;
class ClassRegistry;

// The classes the cut graph is built from: the graph manager and the four filters. Tests replace one of
// them with a ScopedClassOverride on this registry.
ClassRegistry &cutClasses();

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

// How the graph cuts one link of a chain: the source offers the bytes [windowBegin, windowEnd) of the input
// (none: all of it), the writer writes into `chain` (the last link completes the output) and gives the streams
// in `serials` their new serial numbers.
struct CutLinkOptions {
    std::int64_t windowBegin = 0;
    std::optional<std::int64_t> windowEnd;
    std::shared_ptr<ChainedOutput> chain;
    bool lastLink = true;
    std::map<int, int> serials;
};

// Builds the graph, in this order: creates the graph and the four filters from cutClasses() (source,
// splitter, multiplexer, writer) and adds them; gives the source the input and the writer the output;
// enables every stream of the splitter; connects source to splitter, each splitter output to a free
// multiplexer input and the multiplexer's output to the writer; takes IMediaSeeking from the multiplexer's
// output pin and sets the absolute range [cutStart, cutEnd].
// Stops at the first step that fails, with the user's text: a class that cannot be created, a missing
// interface ("Interface not supported"), an input that cannot be opened (the system's reason), an output
// name the writer refuses, a splitter that refuses the input or offers no stream (with its reason: not an
// Ogg file, a stream kind that cannot be cut, ...), a stream that no multiplexer input accepts (the message
// names the stream: no stream is ever left out silently), a multiplexer without an output pin, or a writer
// that refuses the multiplexer's output (or an output it never writes: a directory, a block device). Whether
// the output can be created is known only when the graph runs. A comment override goes to the multiplexer;
// the link's window to the source, and its chain and serials to the writer, before anything is connected.
CutGraphResult buildCutGraph(CutGraphHolder &holder, const QString &inputFile, const QString &outputFile,
                             REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd, const CommentOverride &comments = {},
                             const CutLinkOptions &link = {});
