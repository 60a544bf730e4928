#pragma once

// The logical Ogg stream kinds the cut knows, one row of a table each: how the first packet is recognised,
// which packets are headers, a packet's duration, granule position <-> time, what a key frame is, and how
// the splitter and the multiplexer treat the kind (its cut strategy and the policy columns below). Nothing
// outside this table and the strategies asks which kind a stream is.

#include "core/MediaTime.h"
#include "cut/ogg/FlacFrames.h"
#include "cut/ogg/Granule.h"
#include "cut/ogg/OggHandles.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

enum class StreamKind {
    Vorbis,
    Opus,
    Flac,
    OgmVideo,
    OgmAudio,
    OgmText,
    Theora,
    Skeleton,    // describes the file; left out of an excerpt
    Unsupported, // recognised or not, it cannot be cut
};

// Whether a packet's granule position counts up to the packet's end (Vorbis: samples so far) or names its
// start (OGM: the frame's index, the samples before the packet, a subtitle's start time).
enum class GranuleAnchor { PacketEnd, PacketStart };

// Which stream the default selection (without "EnableAllStreams") offers as the main picture or sound.
enum class StreamRole {
    Picture,
    Sound,
    Other
};

// When the multiplexer ends a page of the kind: once it spans a while of the stream's time, also before and
// after each key frame (Theora: ffmpeg's demuxer tells key frames by the granule position of the page they are
// on, and warns about any other layout), or after every packet (a subtitle goes out as soon as it arrives).
enum class PageFlush {
    BySpan,
    KeyFrameAlone,
    EveryPacket
};

struct StreamKindRow;
struct OggStreamInfo;
struct CommentOverride;
class CutStrategy;

// One logical stream of an input: what the splitter found, handed to the multiplexer with the connection.
struct OggStreamFormat {
    const StreamKindRow *row = nullptr;
    int serial = 0;
    QString codec;                   // for messages: "Vorbis", "XVID", "MP3", "Theora", ...
    std::vector<QByteArray> headers; // header packets, unchanged, in order
    bool headersComplete = false;
    // Vorbis: the decoder setup (block sizes) and the sample rate.
    std::shared_ptr<VorbisInfo> vorbis;
    // FLAC: STREAMINFO.
    std::optional<FlacStreamInfo> flac;
    // OGM and Theora: one granule unit (Theora: a frame) lasts timeUnit / samplesPerUnit 100-ns units.
    std::int64_t timeUnit = 0;
    std::int64_t samplesPerUnit = 0;
    std::int64_t defaultLength = 0;
    // Theora: a page stores (key frame << keyFrameShift) | frames since it, with frames counted from
    // frameNumberBias (0 up to bitstream 3.2.0, 1 from 3.2.1 on).
    int keyFrameShift = 0;
    int frameNumberBias = 0;
    // Granule units the decoder discards at the stream's start (Opus's pre-skip): time 0 lies that far after
    // the first packet's start.
    std::int64_t startSkip = 0;
    // The granule position of time 0 of the file (captures that joined a live stream start above 0).
    std::int64_t baseGranule = 0;

    QString displayName() const; // serial and codec, for messages
};

// A page of a stream: where it starts in the file and its granule position.
struct PageMark {
    std::int64_t granule;
    std::int64_t offset;
};

// What the scan of an input found about one of its streams.
struct OggStreamInfo {
    std::shared_ptr<OggStreamFormat> format;
    bool delivered = false;        // has an output pin
    std::optional<PageMark> first; // the first page with data packets
    std::optional<PageMark> last;  // the last page with a granule position
};

// What the granule columns of a row are unless it says otherwise: a page stores the stream's granule position
// as the cut counts it.
namespace StreamKindDefaults {
Granule::Position fromStored(const OggStreamFormat &format, std::int64_t stored);
std::int64_t toStored(const OggStreamFormat &format, std::int64_t granule, bool keyFrame, std::int64_t *state);
std::optional<REFERENCE_TIME> pageTime(const OggStreamFormat &format, std::int64_t stored);
} // namespace StreamKindDefaults

struct StreamKindRow {
    StreamKind kind;
    const char *name;
    GranuleAnchor anchor;
    // Whether `packet`, the stream's first, starts a stream of this kind; fills what it tells of the format.
    bool (*recognise)(const ogg_packet &packet, OggStreamFormat &format);
    // Whether `packet` is a header; the index counts the headers taken so far.
    bool (*isHeader)(const OggStreamFormat &format, const ogg_packet &packet, int index);
    // Takes a header packet; false if it is malformed.
    bool (*takeHeader)(OggStreamFormat &format, const ogg_packet &packet);
    // Whether `packet`, met among the data pages, is a data packet rather than a stray header.
    bool (*isData)(const ogg_packet &packet);
    // Whether the headers are complete after `count` of them (for kinds with a variable count, false until a
    // data packet shows up).
    bool (*headersDone)(const OggStreamFormat &format, int count);
    // The duration of a data packet in granule units. *previousBlock carries the codec's state from packet to
    // packet (Vorbis: the previous block size; 0 before the first audio packet).
    std::int64_t (*packetDuration)(const OggStreamFormat &format, const ogg_packet &packet, long *previousBlock);
    // The time of granule position `granule`, counted from granule 0 (not from the base).
    std::optional<REFERENCE_TIME> (*granuleToTime)(const OggStreamFormat &format, std::int64_t granule);
    // The granule position at `time` (floor), counted from granule 0.
    std::optional<std::int64_t> (*timeToGranule)(const OggStreamFormat &format, REFERENCE_TIME time);
    bool (*isKeyFrame)(const ogg_packet &packet);
    // The cut counts a stream's granule positions linearly (Theora: the frame number); a page may store them
    // otherwise (Theora: key-frame number and offset). fromStored reads a page's value (nothing when it names
    // no position); toStored gives the value an excerpt's page stores for `granule`, which the multiplexer has
    // rebased to the excerpt's start: for Theora the key-frame number and the offset from it are thus rebased
    // together. Packets go through toStored in order; *state (0 at the stream's start) carries what it needs
    // from one to the next (Theora: the latest key frame).
    Granule::Position (*fromStored)(const OggStreamFormat &format, std::int64_t stored) = StreamKindDefaults::fromStored;
    std::int64_t (*toStored)(const OggStreamFormat &format, std::int64_t granule, bool keyFrame, std::int64_t *state)
        = StreamKindDefaults::toStored;
    // The time a page's stored granule position stands for, as players and validators read it: the multiplexer
    // orders the pages of the streams by it. (A Theora page from bitstream 3.2.1 on marks the end of its last
    // frame, while the cut times a frame by its start.)
    std::optional<REFERENCE_TIME> (*pageTime)(const OggStreamFormat &format, std::int64_t stored)
        = StreamKindDefaults::pageTime;
    bool canCut;

    // --- how the cut treats the kind -------------------------------------------------------------------
    StreamRole role;
    // The streams of a kind that decides the start (picture streams starting on a key frame) choose the start
    // time of every stream: the earliest of their strategies' decideStart.
    bool decidesStart;
    // Pages come steadily along the timeline: reading goes on until the stream has reached its end, its
    // pages time the file (duration, bisection probes) and the multiplexer waits for them. A sparse stream
    // (subtitles) does none of that.
    bool continuous;
    // The header count is fixed: a data packet before the last header, or a file that ends before it, is
    // damage (else the first data packet ends the headers).
    bool fixedHeaders;
    // The stream may start above granule 0 (a capture that joined a live stream): time 0 is where the first
    // data page's packets start.
    bool baseFromFirstPage;
    // The multiplexer puts the preroll packets and the first packet that yields media alone on the first
    // data page, whose granule position then trims the excerpt's start inside that packet.
    bool firstDataPageAlone;
    // The packet that ends a stream with nothing in the range: empty (0 bytes) or a flag byte 0 (1 byte, a
    // data packet without payload).
    int emptyPacketBytes;
    PageFlush pageFlush;
    // Each header packet after the first goes on a page of its own (as libFLAC writes FLAC's metadata blocks,
    // and as oggz-validate expects of them); else they share pages.
    bool headerPagePerPacket;
    // The strategy gives the excerpt header packets of its own with the segment (a header field describes
    // the excerpt: a pre-skip, a sample count). The multiplexer writes every stream's headers once each such
    // stream has its segment, holding back what arrives before: the strategy starts its segment as soon as
    // the range's first packets are known.
    bool rewritesHeaders;
    // The strategy that chooses the packets of one stream of the kind for a cut; null if it cannot be cut.
    std::unique_ptr<CutStrategy> (*makeCut)(const OggStreamInfo &stream);
    // Known but not cut: the stream describes the file and is left out of an excerpt (else a stream that
    // cannot be cut makes the input unusable).
    bool leftOut;
    // Rewrites the comments in the excerpt's header packets (a split's track tags); false if they cannot be
    // read. Null: the kind's comments stay as they are.
    bool (*replaceComments)(std::vector<QByteArray> &headers, const CommentOverride &override) = nullptr;
};

// The time of granule position `granule` of the stream (counted from its base), and the granule position at
// `time` (floor, in the stream's own numbering); nothing where the arithmetic leaves 64 bits.
std::optional<REFERENCE_TIME> streamTime(const OggStreamFormat &format, std::int64_t granule);
std::optional<std::int64_t> streamGranule(const OggStreamFormat &format, REFERENCE_TIME time);

// Identifies the stream whose first packet is `packet`: the matching row (Unsupported, with the codec name
// when it is known, otherwise) and the format as far as the first packet tells it.
const StreamKindRow &identifyStream(const ogg_packet &packet, OggStreamFormat &format);

// True for a data (not header) packet of the kinds whose header packets have bit 0 of their first byte set
// (Vorbis, OGM); the row's isData says it for every kind.
inline bool isDataPacket(const ogg_packet &packet)
{
    return packet.bytes == 0 || (packet.packet[0] & 1) == 0;
}

// The granule position of a page of the stream as the cut counts it; nothing when no packet ends on it.
Granule::Position pageGranule(const OggStreamFormat &format, const ogg_page &page);
