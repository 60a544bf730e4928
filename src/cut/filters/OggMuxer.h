#pragma once

// The Ogg multiplexer (CLSID_OggMuxer). It always offers a free input pin (a new one appears as soon as
// one is connected) and one output pin that offers IMediaSeeking: SetPositions on it sets the range of the
// whole graph (it is handed upstream to the splitter) and GetCurrentPosition reports the progress in the
// input's time. It writes Ogg pages, framed as libogg frames them and sealed with libogg's checksum: every
// stream's first header page (BOS) first, then the other header pages, then the data pages in time order;
// granule positions rebased to the excerpt's start, page numbers afresh, the EOS flag on each stream's last
// page, serials, headers and comments unchanged.
//
// A long excerpt's pages are framed on a thread of the multiplexer's own (once a MB of packets has come), and
// sealed and handed to the writer on another (OggPageSealer): the streaming thread copies each packet into a
// batch and goes on reading while the earlier ones are framed. What goes out is the same, byte for byte; a
// failure there is met at the next packet or at the end, and the last end of stream returns only once the
// excerpt is complete.

#include "cut/Comments.h"
#include "cut/graph/BaseFilter.h"

#include <ogg/ogg.h>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

struct OggStreamFormat;
class OggPageSealer;

class OggMuxer final : public BaseFilter, public IPropertyBag {
public:
    OggMuxer();
    ~OggMuxer() override;

    HResult Pause() override;
    HResult Stop() override;
    // "Comments" and "RemoveComments" (string lists): the comment override that every stream whose kind
    // can rewrite its comments gets in the excerpt (see CommentOverride). Empty lists: comments unchanged.
    HResult Read(const QString &name, QVariant *value) override;
    HResult Write(const QString &name, const QVariant &value) override;

    class InputPin;
    class OutputPin;

    // Streaming, from the input pins.
    HResult newSegment(InputPin *pin, const SegmentInfo &segment);
    HResult receive(InputPin *pin, const MediaSample &sample);
    HResult endOfStream(InputPin *pin);

    // How many bytes of packets come before the framing thread takes over (for tests).
    void setFramingThreadAfter(std::size_t bytes) { m_framingAfter = bytes; }

    // From the output pin.
    HResult setPositions(REFERENCE_TIME *current, unsigned currentFlags, REFERENCE_TIME *stop, unsigned stopFlags);
    void positions(REFERENCE_TIME *current, REFERENCE_TIME *stop) const;
    REFERENCE_TIME currentPosition() const { return m_position; }
    HResult upstreamDuration(REFERENCE_TIME *duration);
    void inputConnected();

private:
    struct Track;
    struct Page {
        REFERENCE_TIME time;
        std::size_t headerBytes;
        std::vector<unsigned char> bytes; // framed, not yet sealed
    };
    struct Pending;
    // A sample or an end of stream that arrived before the headers could be written.
    struct Early {
        Track *track;
        bool endOfStream;
        std::vector<unsigned char> bytes;
        std::optional<std::int64_t> granulePos;
        std::optional<REFERENCE_TIME> time;
        bool syncPoint;
        bool preroll;
    };

    enum class WorkKind { Packet, Segment, End };
    struct Work;
    struct Batch;
    class FramingThread;

    // What the streaming thread's calls do, on that thread or on the framing thread.
    HResult applySegment(InputPin *pin, const SegmentInfo &segment);
    HResult receivePacket(InputPin *pin, const MediaSample &sample, const Batch *batch);
    HResult endStream(InputPin *pin);
    HResult process(const Batch &batch, Work &work);
    Work &nextWork(WorkKind kind, InputPin *pin);
    HResult handBatch();

    Track *trackOf(InputPin *pin);
    bool headersReady() const;
    HResult startOutput();
    HResult take(Track &track, const MediaSample &sample, const Batch *batch = nullptr);
    bool holdsInto(const Batch *batch) const;
    HResult finish(Track &track);
    bool allEnded() const;
    HResult complete();
    HResult writeHeaders();
    HResult flushHeaderPages(Track &t);
    HResult packetIn(Track &track, const unsigned char *data, std::size_t size, std::optional<std::int64_t> granule,
                     bool keyFrame, bool preroll, bool eos);
    HResult queuePages(Track &track, bool flush);
    HResult drain(bool everything, Pending *pending = nullptr);
    HResult writePage(const ogg_page &page);
    HResult write(const unsigned char *data, std::size_t size);

    std::shared_ptr<OutputPin> m_output;
    std::vector<std::shared_ptr<InputPin>> m_inputs;
    std::vector<std::unique_ptr<Track>> m_tracks;
    std::shared_ptr<IPin> m_sinkPin;
    std::shared_ptr<IMemInputPin> m_sink;
    bool m_headersWritten = false;
    std::deque<Early> m_early;
    bool m_finished = false;
    // Set from the application's thread, read while streaming.
    std::atomic<REFERENCE_TIME> m_start{0};
    std::atomic<REFERENCE_TIME> m_stop{0};
    std::atomic<REFERENCE_TIME> m_position{0};
    std::size_t m_queuedBytes = 0;
    CommentOverride m_comments;
    // The streaming thread's: what it received, and the framing thread once it runs.
    std::size_t m_framingAfter;
    std::size_t m_receivedBytes = 0;
    std::vector<const InputPin *> m_endedPins;
    std::unique_ptr<Batch> m_batch;
    // The sealer is the framing thread's (it ends before the sealer does).
    std::unique_ptr<OggPageSealer> m_sealer;
    std::unique_ptr<FramingThread> m_framing;
};
