#pragma once

// The logical Ogg stream kinds the cut knows, one row of a table each: how the first packet is recognised,
// which packets are headers, a packet's duration, granule position <-> time, what a key frame is, and how
// the splitter and the multiplexer treat the kind (its cut strategy and the policy columns below). Nothing
// outside this table and the strategies asks which kind a stream is.

#include "core/MediaTime.h"
#include "cut/ogg/OggHandles.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

enum class StreamKind {
    Vorbis,
    OgmVideo,
    OgmAudio,
    OgmText,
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

// When the multiplexer ends a page of the kind: once it spans a while of the stream's time, or after every
// packet (a subtitle goes out as soon as it arrives).
enum class PageFlush {
    BySpan,
    EveryPacket
};

struct StreamKindRow;
struct OggStreamInfo;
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
    // OGM: one granule unit lasts timeUnit / samplesPerUnit 100-ns units.
    std::int64_t timeUnit = 0;
    std::int64_t samplesPerUnit = 0;
    std::int64_t defaultLength = 0;
    // The granule position of time 0 of the file (Vorbis captures that joined a live stream start above 0).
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
    bool canCut;

    // --- how the cut treats the kind -------------------------------------------------------------------
    StreamRole role;
    // Streams of a kind that decides the start (a picture stream starting on a key frame) each propose one
    // (their strategy's decideStart); the earliest is the start time of every stream.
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
    // The strategy that chooses the packets of one stream of the kind for a cut; null if it cannot be cut.
    std::unique_ptr<CutStrategy> (*makeCut)(const OggStreamInfo &stream);
    // Known but not cut: the stream describes the file and is left out of an excerpt (else a stream that
    // cannot be cut makes the input unusable).
    bool leftOut;
};

// The time of granule position `granule` of the stream (counted from its base), and the granule position at
// `time` (floor, in the stream's own numbering); nothing where the arithmetic leaves 64 bits.
std::optional<REFERENCE_TIME> streamTime(const OggStreamFormat &format, std::int64_t granule);
std::optional<std::int64_t> streamGranule(const OggStreamFormat &format, REFERENCE_TIME time);

// Identifies the stream whose first packet is `packet`: the matching row (Unsupported, with the codec name
// when it is known, otherwise) and the format as far as the first packet tells it.
const StreamKindRow &identifyStream(const ogg_packet &packet, OggStreamFormat &format);

// True for a data (not header) packet of the kinds that can be cut: header packets have bit 0 of their first
// byte set.
inline bool isDataPacket(const ogg_packet &packet)
{
    return packet.bytes == 0 || (packet.packet[0] & 1) == 0;
}
