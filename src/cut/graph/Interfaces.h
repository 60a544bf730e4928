#pragma once

// The interfaces of the filter-graph layer that runs the cut: a graph of filters whose pins are connected
// output to input, driven by one streaming thread per running graph. They use the vocabulary of COM media
// graphs (IBaseFilter, IPin, IMediaSeeking, HResult results), in which the whole cut is written.

#include "core/GraphEvents.h"
#include "core/HResult.h"
#include "core/MediaTime.h"
#include "cut/graph/Unknown.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>
#include <optional>
#include <stop_token>

class QObject;
class IBaseFilter;
class IPin;

using LONG_PTR = std::intptr_t;

enum PIN_DIRECTION : int {
    PINDIR_INPUT = 0,
    PINDIR_OUTPUT = 1,
};

// IMediaSeeking::SetPositions flags.
inline constexpr unsigned AM_SEEKING_NoPositioning = 0;
inline constexpr unsigned AM_SEEKING_AbsolutePositioning = 1;

// What flows over a connection.
enum class MajorType {
    None,
    Stream,    // the bytes of a file, read at random (source -> splitter) or written in order (muxer -> writer)
    OggPacket, // the packets of one logical Ogg stream (splitter -> muxer); format: const OggStreamFormat
};

struct AM_MEDIA_TYPE {
    MajorType majortype = MajorType::None;
    std::shared_ptr<const void> format; // owned description of the stream, by majortype
};

// One unit of data handed downstream. The bytes are valid only during the call that receives them.
struct MediaSample {
    const unsigned char *data = nullptr;
    std::size_t size = 0;
    // Packets: this packet's own granule position in the input's numbering, if it has one.
    std::optional<std::int64_t> granulePos;
    // Packets: the input time where the packet's media starts, 100-ns units, when it is known.
    std::optional<REFERENCE_TIME> time;
    bool syncPoint = false; // a key frame
    bool preroll = false;   // decoded only to prepare the decoder; yields no media of its own
};

// Sent once per connection before the first sample of a run: the range the samples belong to.
struct SegmentInfo {
    REFERENCE_TIME start = 0;       // input time that becomes time 0 of the output
    REFERENCE_TIME stop = 0;        // input time where the range ends
    std::int64_t granuleBase = 0;   // granule position (input numbering) that becomes 0 of the output
    std::optional<std::int64_t> granuleEnd; // last granule position the output may reach; none: no end trim
    // The excerpt's header packets, for a kind whose row rewritesHeaders (a field that describes the excerpt,
    // not the input); empty: the input's own, unchanged.
    std::vector<QByteArray> headers;
};

class IEnumPins : public virtual IUnknown {
public:
    // Up to `count` pins into pins[0..]; S_OK when all were fetched, S_FALSE when fewer.
    virtual HResult Next(unsigned count, std::shared_ptr<IPin> *pins, unsigned *fetched) = 0;
    virtual HResult Skip(unsigned count) = 0;
    virtual HResult Reset() = 0;
};

class IPin : public virtual IUnknown {
public:
    // On an output pin: connect to `receivePin`, which must be an unconnected input pin.
    virtual HResult Connect(const std::shared_ptr<IPin> &receivePin, const AM_MEDIA_TYPE *mt) = 0;
    // On an input pin: the output pin `connector` offers a connection with type `mt`.
    virtual HResult ReceiveConnection(const std::shared_ptr<IPin> &connector, const AM_MEDIA_TYPE &mt) = 0;
    virtual HResult Disconnect() = 0;
    virtual HResult ConnectedTo(std::shared_ptr<IPin> *pin) = 0;
    virtual HResult ConnectionMediaType(AM_MEDIA_TYPE *mt) = 0;
    virtual HResult QueryDirection(PIN_DIRECTION *dir) = 0;
    virtual HResult QueryId(QString *id) = 0;
    // Streaming, called by the upstream pin on the streaming thread.
    virtual HResult NewSegment(const SegmentInfo &segment) = 0;
    virtual HResult EndOfStream() = 0;
};

// An input pin that takes samples.
class IMemInputPin : public virtual IUnknown {
public:
    virtual HResult Receive(const MediaSample &sample) = 0;
};

// Random-access reads of a file, offered by the source's output pin.
class IAsyncReader : public virtual IUnknown {
public:
    // Reads exactly `length` bytes at `position`: S_OK; S_FALSE when the file ends first (*read tells how
    // many); a failure code on a read error.
    virtual HResult SyncRead(std::int64_t position, std::int64_t length, unsigned char *buffer, std::int64_t *read) = 0;
    virtual HResult Length(std::int64_t *total, std::int64_t *available) = 0;
};

// What a graph offers its filters.
class IFilterGraphSite {
public:
    virtual ~IFilterGraphSite() = default;
    // Queues an event (EC_COMPLETE once per run at most).
    virtual void Notify(long code, LONG_PTR param1, LONG_PTR param2) = 0;
    // Queues EC_ERRORABORT with `hr` and keeps `message` as the graph's error text; only the first error
    // of a run is queued.
    virtual void ReportError(HResult hr, const QString &message) = 0;
    // True once Stop has been asked for; streaming loops check it between units of work.
    virtual bool StopRequested() const = 0;
    // The same as a token: a thread of a filter that waits (for a queue, say) is woken by the stop.
    virtual std::stop_token stopToken() const = 0;
};

class IBaseFilter : public virtual IUnknown {
public:
    virtual HResult EnumPins(std::shared_ptr<IEnumPins> *pins) = 0;
    virtual HResult JoinFilterGraph(IFilterGraphSite *graph, const QString &name) = 0;
    // Prepares for streaming (opens files, checks connections); called by the graph's Run, downstream first.
    virtual HResult Pause() = 0;
    // Ends streaming; called by the graph's Stop after the streaming thread has ended.
    virtual HResult Stop() = 0;
    // The text of this filter's last failure (a connection it refused, a file it could not open), if any.
    virtual QString ErrorText() const = 0;
};

// A filter that pushes data downstream; the graph's streaming thread runs it. Returns when everything is
// delivered (S_OK), when stopped, or on a failure (already reported through the site).
class IStreamingSource : public virtual IUnknown {
public:
    virtual HResult Stream() = 0;
};

class IFileSourceFilter : public virtual IUnknown {
public:
    virtual HResult Load(const QString &fileName, const AM_MEDIA_TYPE *mt) = 0;
    virtual HResult GetCurFile(QString *fileName) = 0;
};

class IFileSinkFilter : public virtual IUnknown {
public:
    virtual HResult SetFileName(const QString &fileName, const AM_MEDIA_TYPE *mt) = 0;
    virtual HResult GetCurFile(QString *fileName) = 0;
};

// A file source that offers only the bytes [begin, end) of its file (one link of a chained file), as if they
// were the whole file. Set before the source is connected.
class ISourceWindow : public virtual IUnknown {
public:
    virtual HResult SetWindow(std::int64_t begin, std::int64_t end) = 0;
};

class ChainedOutput;

// A writer that writes one link of a chained output (see ChainedOutput): it goes on writing the output that
// the writer of the link before left open, and, unless `last`, leaves it open for the next at its end. The
// pages of the streams in `serials` are written with the serial number given there.
class IChainLinkSink : public virtual IUnknown {
public:
    virtual HResult SetChainLink(const std::shared_ptr<ChainedOutput> &chain, bool last) = 0;
    virtual HResult SetSerialNumbers(const std::map<int, int> &serials) = 0;
};

class IPropertyBag : public virtual IUnknown {
public:
    virtual HResult Read(const QString &name, QVariant *value) = 0;
    virtual HResult Write(const QString &name, const QVariant &value) = 0;
};

class IMediaSeeking : public virtual IUnknown {
public:
    // Absolute positions only; either pointer may be null with AM_SEEKING_NoPositioning.
    virtual HResult SetPositions(REFERENCE_TIME *current, unsigned currentFlags, REFERENCE_TIME *stop, unsigned stopFlags) = 0;
    virtual HResult GetPositions(REFERENCE_TIME *current, REFERENCE_TIME *stop) = 0;
    // Progress of a running cut, in the input's time: CutStart before the first data, rising, CutEnd at the end.
    virtual HResult GetCurrentPosition(REFERENCE_TIME *current) = 0;
    virtual HResult GetStopPosition(REFERENCE_TIME *stop) = 0;
    virtual HResult GetDuration(REFERENCE_TIME *duration) = 0;
};

class IGraphBuilder : public virtual IUnknown {
public:
    virtual HResult AddFilter(const std::shared_ptr<IBaseFilter> &filter, const QString &name) = 0;
    // Connects an output pin to an input pin of filters in this graph.
    virtual HResult Connect(const std::shared_ptr<IPin> &out, const std::shared_ptr<IPin> &in) = 0;
};

class IMediaControl : public virtual IUnknown {
public:
    // Prepares every filter and starts the streaming thread. Fails (and runs nothing) when a filter cannot
    // be prepared; lastErrorMessage() then tells why.
    virtual HResult Run() = 0;
    // Asks the streaming thread to end, joins it and stops every filter. Idempotent.
    virtual HResult Stop() = 0;
    virtual HResult GetState(long timeoutMs, FILTER_STATE *state) = 0;
};

class IMediaEventEx : public virtual IUnknown {
public:
    // For each event queued from now on, a QEvent of type `messageType` is posted to `receiver`
    // (the event itself carries nothing; the receiver takes one event with GetEvent). Null stops it.
    virtual HResult SetNotifyWindow(QObject *receiver, int messageType, LONG_PTR instance) = 0;
    // Takes the oldest event, waiting at most timeoutMs; E_ABORT when there is none.
    virtual HResult GetEvent(long *code, LONG_PTR *param1, LONG_PTR *param2, long timeoutMs) = 0;
    virtual HResult FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) = 0;
    // The text of the failure that made the graph queue EC_ERRORABORT or refuse to run; empty if none.
    virtual QString lastErrorMessage() const = 0;
};
