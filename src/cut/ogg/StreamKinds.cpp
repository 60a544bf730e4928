/*
 * Tells from a stream's first packet what it carries, and answers per kind what the cut asks:
 * which packets are headers, how long a packet lasts, how granule positions map to time and what a
 * page stores. Each kind is a row of function pointers and policy values; identifyStream tries the
 * rows in order and leaves the match in format.row, through which streamTime, streamGranule and
 * pageGranule dispatch. The row functions read fields that recognition or header taking filled in,
 * so conversions need an identified stream, and for Vorbis and FLAC also its first header.
 */
#include "cut/ogg/StreamKinds.h"

#include "cut/CommentPacket.h"

#include "core/OgmHeader.h"
#include "core/Texts.h"
#include "cut/ogg/CutStrategy.h"
#include "cut/ogg/Granule.h"

#include <opus/opus.h>

#include <algorithm>
#include <cstring>

namespace {
// Compares a given length instead of stopping at a zero byte, since some magics hold zeros. The
// size is tested first, so memcmp reads nothing beyond a short packet.
bool startsWith(const ogg_packet &p, const char *magic, std::size_t length)
{
    return p.bytes >= static_cast<long>(length) && std::memcmp(p.packet, magic, length) == 0;
}

// Big-endian, as Theora and FLAC metadata store numbers: bytes 01 02 give 0x0102, or 258. The sum
// is built unsigned, so no shift overflows a signed type; up to 7 bytes the result cannot be
// negative.
std::int64_t readBe(const unsigned char *p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

// Little-endian, as Opus and OGM store numbers. Going from the last byte to the first leaves the
// first one lowest: bytes 38 01 give 0x0138, or 312.
std::int64_t readLe(const unsigned char *p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

// --- Vorbis -------------------------------------------------------------------------------------------

bool vorbisRecognise(const ogg_packet &p, OggStreamFormat &f)
{
    if (!startsWith(p, "\x01vorbis", 7))
        return false;
    f.codec = QStringLiteral("Vorbis");
    // Still empty at this point: the rate and the block sizes arrive with vorbisTakeHeader. The
    // pointer lets the format be moved, which VorbisInfo itself cannot be.
    f.vorbis = std::make_shared<VorbisInfo>();
    return true;
}

bool vorbisIsHeader(const OggStreamFormat &, const ogg_packet &p, int index)
{
    // Vorbis sets the lowest bit of the first byte on headers and clears it on audio packets. The
    // index limit keeps anything after the third packet from being taken for a header.
    return index < 3 && p.bytes > 0 && (p.packet[0] & 1);
}

bool vorbisTakeHeader(OggStreamFormat &f, const ogg_packet &p)
{
    ogg_packet copy = p;
    // libvorbis accepts the identification header only with b_o_s set. The flag is derived from
    // the headers kept so far, not from the packet, so f.headers has to grow by each header taken.
    copy.b_o_s = f.headers.empty() ? 1 : 0;
    return vorbis_synthesis_headerin(f.vorbis->info(), f.vorbis->comment(), &copy) == 0;
}

bool vorbisHeadersDone(const OggStreamFormat &, int count)
{
    // Identification, comments and setup: libvorbis can size an audio packet only once it has read
    // all three.
    return count >= 3;
}

// A Vorbis packet yields the overlap of its window with the previous one: (previous + current) / 4
// samples; the first audio packet yields none.
std::int64_t vorbisDuration(const OggStreamFormat &f, const ogg_packet &p, long *previousBlock)
{
    ogg_packet copy = p;
    const long block = vorbis_packet_blocksize(f.vorbis->info(), &copy);
    // An unreadable packet lasts 0 and leaves *previousBlock alone, so the next good packet
    // overlaps with the last good one.
    if (block <= 0)
        return 0;
    const long previous = *previousBlock;
    *previousBlock = block;
    // Blocks of 256 and then 2048 give (256 + 2048) / 4 = 576 samples, two of 2048 give 1024.
    // PagePackets sets the previous block to 0 after a hole, so the packet after it yields 0 like
    // a stream's first.
    return previous > 0 ? (previous + block) / 4 : 0;
}

// Samples to time units of 1/10^7 s: at 44100 Hz, 22050 samples become 5,000,000. Until the
// identification header is read the rate is 0, which mulDivFloor refuses as a divisor, so the
// result is empty.
std::optional<REFERENCE_TIME> vorbisToTime(const OggStreamFormat &f, std::int64_t g)
{
    return Granule::mulDivFloor(g, MediaTime::Second, f.vorbis->info()->rate);
}

// Floors like the way back, so a round trip can lose a sample: at 44100 Hz sample 1 lies at time
// 226 (226.76 floored), and 226 converts to sample 0.
std::optional<std::int64_t> vorbisToGranule(const OggStreamFormat &f, REFERENCE_TIME t)
{
    return Granule::mulDivFloor(t, f.vorbis->info()->rate, MediaTime::Second);
}

// For kinds in which any packet may serve as a starting point, and for the rows that are not cut.
bool alwaysKey(const ogg_packet &)
{
    return true;
}

// --- Opus (RFC 7845) -----------------------------------------------------------------------------------
// OpusHead: the magic, the version (major part 0), the channel count, the pre-skip (16-bit little-endian at
// byte 10), the input rate, the output gain, the mapping family and, for families other than 0, the stream
// counts and the channel mapping. OpusTags follows. A data packet's duration comes from its TOC byte (that of
// its first stream in a multistream packet). Granule positions count 48 kHz samples, the pre-skip included.

constexpr std::int64_t OpusRate = 48000;

bool opusRecognise(const ogg_packet &p, OggStreamFormat &f)
{
    // 19 bytes is the head without a mapping table: magic 8, version 1, channels 1, pre-skip 2,
    // rate 4, gain 2, family 1. The reads up to h[18] rest on this check.
    if (!startsWith(p, "OpusHead", 8) || p.bytes < 19)
        return false;
    const unsigned char *h = p.packet;
    const int channels = h[9];
    const int family = h[18];
    // Only the high half of the version byte counts, so 0x01 passes and 0x10 does not. Family 0
    // carries no mapping table and covers mono and stereo only; other families add two stream
    // counts and one byte per channel, so 6 channels need 21 + 6 = 27 bytes.
    if ((h[8] & 0xF0) != 0 || channels < 1 || (family == 0 && channels > 2)
        || (family != 0 && p.bytes < 21 + channels))
        return false;
    f.codec = QStringLiteral("Opus");
    // Counted in 48 kHz samples like the granule positions, whatever input rate the head names.
    f.startSkip = readLe(h + 10, 2);
    return true;
}

// Both the place and the magic have to fit: a second packet that is not OpusTags is no header.
bool opusIsHeader(const OggStreamFormat &, const ogg_packet &p, int index)
{
    return (index == 0 && startsWith(p, "OpusHead", 8)) || (index == 1 && startsWith(p, "OpusTags", 8));
}

// The head's fields were checked by opusRecognise, so its magic is enough here. For the tags, 16
// bytes are the magic and two 32-bit numbers.
bool opusTakeHeader(OggStreamFormat &, const ogg_packet &p)
{
    // OpusTags: the vendor string's length and the comment count at least.
    return startsWith(p, "OpusHead", 8) || (startsWith(p, "OpusTags", 8) && p.bytes >= 16);
}

// Takes no index, so a packet with either magic is kept out of the data wherever it turns up in
// the stream.
bool opusIsData(const ogg_packet &p)
{
    // A TOC byte may have bit 0 set: only the magic marks a header.
    return !startsWith(p, "OpusHead", 8) && !startsWith(p, "OpusTags", 8);
}

bool opusHeadersDone(const OggStreamFormat &, int count)
{
    return count >= 2;
}

// The rate passed in sets the unit: a 20 ms packet gives 960. The Opus library answers a malformed
// packet with a negative error code; that becomes 0, because PagePackets asserts durations of at
// least 0.
std::int64_t opusDuration(const OggStreamFormat &, const ogg_packet &p, long *)
{
    if (p.bytes < 1)
        return 0;
    const int samples = opus_packet_get_nb_samples(p.packet, static_cast<opus_int32>(p.bytes), OpusRate);
    return samples > 0 ? samples : 0;
}

// The rate is fixed, so no header field is needed: 960 samples become 200,000 time units, or 20
// ms.
std::optional<REFERENCE_TIME> opusToTime(const OggStreamFormat &, std::int64_t g)
{
    return Granule::mulDivFloor(g, MediaTime::Second, OpusRate);
}

std::optional<std::int64_t> opusToGranule(const OggStreamFormat &, REFERENCE_TIME t)
{
    return Granule::mulDivFloor(t, OpusRate, MediaTime::Second);
}

// --- FLAC (the Ogg FLAC mapping 1.0) ------------------------------------------------------------------
// First packet: 0x7F "FLAC", the version, the count of the header packets after it, "fLaC" and STREAMINFO;
// then one metadata block a packet, the last with its last-block flag; then one frame a packet. A page's
// granule position counts the samples up to the end of its last frame.

bool flacRecognise(const ogg_packet &p, OggStreamFormat &f)
{
    // The literal is split because F, A and C are hex digits and would be read as part of the \x7f
    // escape. Only the magic is tested here; STREAMINFO is parsed in flacTakeHeader.
    if (!startsWith(p, "\x7f" "FLAC", 5))
        return false;
    f.codec = QStringLiteral("FLAC");
    return true;
}

bool flacIsData(const ogg_packet &p)
{
    // A negative size is raised to 0 first; cast directly it would become a huge length.
    return isFlacFrame(p.packet, std::size_t(std::max<long>(p.bytes, 0)));
}

// The exact complement of flacIsData, without regard to the index: each packet is either a frame
// or a header, never both.
bool flacIsHeader(const OggStreamFormat &, const ogg_packet &p, int)
{
    return !flacIsData(p);
}

// The first packet is parsed for its STREAMINFO. Each later one must be exactly one metadata
// block: a type other than 127, which FLAC forbids, and a 24-bit length equal to the packet less
// its 4-byte block header, so a 40-byte packet has to say 36.
bool flacTakeHeader(OggStreamFormat &f, const ogg_packet &p)
{
    if (p.bytes < 0)
        return false;
    const std::size_t bytes = std::size_t(p.bytes);
    // No header kept yet means that this is the stream's first packet.
    if (f.headers.empty()) {
        f.flac = parseOggFlacFirstPacket(p.packet, bytes);
        return f.flac.has_value();
    }
    // The last-block flag ends the headers, not the count in the first packet: libFLAC's Ogg encoder leaves
    // out of that count the VORBIS_COMMENT it adds of its own accord.
    return f.flac && bytes >= 4 && (p.packet[0] & 0x7F) != 127 && std::size_t(readBe(p.packet + 1, 3)) == bytes - 4;
}

bool flacHeadersDone(const OggStreamFormat &f, int count)
{
    if (!f.flac || f.headers.empty())
        return false;
    // The first packet begins with the mapping's own bytes, so its flag comes from the parsed
    // f.flac. Later packets begin with the block header, whose top bit is the flag: 0x84 ends the
    // headers, 0x04 does not. flacTakeHeader accepts none under 4 bytes, so byte 0 exists.
    return count == 1 ? f.flac->lastBlock : (f.headers.back().at(0) & 0x80) != 0;
}

// The frame header states its sample count, so nothing is decoded; a header that cannot be parsed
// counts as 0 samples.
std::int64_t flacDuration(const OggStreamFormat &, const ogg_packet &p, long *)
{
    const auto header = parseFlacFrameHeader(p.packet, std::size_t(std::max<long>(p.bytes, 0)));
    return header ? header->blockSize : 0;
}

// Reads f.flac without testing it: call this, and flacToGranule, only after flacTakeHeader has
// accepted the first packet.
std::optional<REFERENCE_TIME> flacToTime(const OggStreamFormat &f, std::int64_t g)
{
    return Granule::mulDivFloor(g, MediaTime::Second, f.flac->sampleRate);
}

std::optional<std::int64_t> flacToGranule(const OggStreamFormat &f, REFERENCE_TIME t)
{
    return Granule::mulDivFloor(t, f.flac->sampleRate, MediaTime::Second);
}

// --- Ogg Media (OGM) ----------------------------------------------------------------------------------
// First packet: the stream header (core/OgmHeader.h). Further headers: 0x03 comments, 0x05 codec setup. Data packets: a flag byte (0x08 key frame; bits 6-7
// and 1 give the size of a following little-endian duration field), the duration, the payload. A page's
// granule position names the start of its last packet, in every OGM kind: the frame index, the sample
// count before the packet, the start time of a subtitle.

bool ogmRecogniseType(const ogg_packet &p, OggStreamFormat &f, const char *type)
{
    // A negative packet size is passed on as 0, not as a huge unsigned length.
    const auto header = parseOgmStreamHeader(p.packet, p.bytes > 0 ? std::size_t(p.bytes) : 0);
    if (!header || header->streamType != type)
        return false;
    // Together these define the granule scale: time = granule * timeUnit / samplesPerUnit.
    f.timeUnit = header->timeUnit;
    f.samplesPerUnit = header->samplesPerUnit;
    f.defaultLength = header->defaultLength;
    // Each of the two is the divisor in one direction of the conversion, and mulDivFloor yields
    // nothing for a divisor of 0 or less; such a stream could never be placed in time.
    if (f.timeUnit <= 0 || f.samplesPerUnit <= 0)
        return false;
    // Video shows its subtype as the codec name. An audio subtype other than the three listed is
    // shown as it stands, so "161" becomes "audio 161".
    const QString sub = QString::fromLatin1(header->subtype);
    if (header->streamType == "video")
        f.codec = sub;
    else if (header->streamType == "audio")
        f.codec = sub == QLatin1String("55") ? QStringLiteral("MP3")
            : sub == QLatin1String("2000")   ? QStringLiteral("AC3")
            : sub == QLatin1String("1")      ? QStringLiteral("PCM")
                                             : QStringLiteral("audio %1").arg(sub);
    else
        f.codec = QStringLiteral("text");
    return true;
}

// A row's recognise function takes no type argument, so each OGM type has a wrapper that fixes the
// string.
bool ogmVideoRecognise(const ogg_packet &p, OggStreamFormat &f)
{
    return ogmRecogniseType(p, f, "video");
}

bool ogmAudioRecognise(const ogg_packet &p, OggStreamFormat &f)
{
    return ogmRecogniseType(p, f, "audio");
}

bool ogmTextRecognise(const ogg_packet &p, OggStreamFormat &f)
{
    return ogmRecogniseType(p, f, "text");
}

bool ogmIsHeader(const OggStreamFormat &, const ogg_packet &p, int index)
{
    // The first packet counts as a header whatever it holds. After it, the lowest bit of the first
    // byte decides: set in 0x03 and 0x05, clear in the flag byte of a data packet such as 0x08.
    return index == 0 || (p.bytes > 0 && (p.packet[0] & 1));
}

// The stream header was already parsed on recognition and nothing is read from the later ones, so
// there is no ground to refuse any.
bool ogmTakeHeader(OggStreamFormat &, const ogg_packet &)
{
    return true;
}

// The number of OGM headers varies, so the count cannot settle it. A stream without a codec setup
// packet never gets true here; its headers end where the first data packet appears.
bool ogmHeadersDone(const OggStreamFormat &f, int count)
{
    // The codec setup (0x05) is the last header there can be.
    return count > 0 && !f.headers.empty() && !f.headers.back().isEmpty() && f.headers.back().at(0) == 0x05;
}

std::int64_t ogmDuration(const OggStreamFormat &f, const ogg_packet &p, long *)
{
    if (p.bytes <= 0)
        return 0;
    const unsigned b = p.packet[0];
    // Bits 6-7 become the low two bits of the size and bit 1 becomes its 4: flag byte 0x48 gives
    // 1, 0x82 gives 2 + 4 = 6. The largest size is 7, so the duration read cannot turn negative.
    const int lengthBytes = static_cast<int>((b >> 6) | ((b & 2) << 1));
    // The field has to fit behind the flag byte. Bytes 48 02 give a duration of 2; with the 02 cut
    // off, the default below applies.
    if (lengthBytes > 0 && p.bytes > lengthBytes)
        return readLe(p.packet + 1, lengthBytes);
    // At least 1, so that a packet without a stated duration still moves the granule count on.
    return f.defaultLength > 0 ? f.defaultLength : 1;
}

// With a timeUnit of 400,000 and 1 sample per unit (25 frames a second), frame 50 lies at
// 20,000,000, or 2 s.
std::optional<REFERENCE_TIME> ogmToTime(const OggStreamFormat &f, std::int64_t g)
{
    const auto t = Granule::mulDivFloor(g, f.timeUnit, f.samplesPerUnit);
    return t;
}

// Floor picks the unit under way at t: on that same scale, 20,100,000 is 50.25 frames and gives
// frame 50.
std::optional<std::int64_t> ogmToGranule(const OggStreamFormat &f, REFERENCE_TIME t)
{
    return Granule::mulDivFloor(t, f.samplesPerUnit, f.timeUnit);
}

// Reads the flag byte alone; an empty packet has none and is not a key frame.
bool ogmIsKey(const ogg_packet &p)
{
    return p.bytes > 0 && (p.packet[0] & 0x08);
}

// --- Theora -------------------------------------------------------------------------------------------
// Three headers (0x80 identification, 0x81 comments, 0x82 setup), then one frame a packet: bit 7 of the first
// byte clear, bit 6 clear for a key frame; an empty packet repeats the previous frame and counts as one. A page
// stores (key frame << shift) | frames since it for its last frame; the cut counts frames from 0 instead, so
// that its arithmetic (durations, bisection, the key-frame search) stays linear.

bool theoraRecognise(const ogg_packet &p, OggStreamFormat &f)
{
    // Bitstreams 3.2.x only: a later minor version may change the granule convention.
    if (!startsWith(p, "\x80theora", 7) || p.bytes < 42 || p.packet[7] != 3 || p.packet[8] != 2)
        return false;
    // The frame rate is a fraction of two 32-bit numbers, such as 30000 / 1001; the size check
    // above covers these and bytes 40 and 41.
    const std::int64_t fpsNumerator = readBe(p.packet + 22, 4);
    const std::int64_t fpsDenominator = readBe(p.packet + 26, 4);
    if (fpsNumerator <= 0 || fpsDenominator <= 0)
        return false;
    f.codec = QStringLiteral("Theora");
    // Keeps the rate exact, so no rounding error builds up: at 30000 / 1001, frame 30000 lies at
    // exactly 1001 s. The largest 32-bit denominator times 10^7 is about 4.3 * 10^16 and fits 64
    // bits.
    f.timeUnit = fpsDenominator * MediaTime::Second;
    f.samplesPerUnit = fpsNumerator;
    // The shift is a 5-bit field across two bytes: the low 2 bits of byte 40, then the high 3 of
    // byte 41. Bytes 00 C0 give 6; the range is 0 to 31.
    f.keyFrameShift = ((p.packet[40] & 0x03) << 3) | (p.packet[41] >> 5);
    // From 3.2.1 on the stored number is 1 for the first frame, before that 0. Taking the bias off
    // numbers frames from 0 in both cases.
    f.frameNumberBias = p.packet[9] >= 1 ? 1 : 0;
    return true;
}

bool theoraIsHeader(const OggStreamFormat &, const ogg_packet &p, int index)
{
    return index < 3 && p.bytes > 0 && (p.packet[0] & 0x80);
}

bool theoraTakeHeader(OggStreamFormat &f, const ogg_packet &p)
{
    const std::size_t index = f.headers.size();
    // The headers must arrive in order: with none kept yet the type byte has to be 0x80, then
    // 0x81, then 0x82. Seven bytes are the type and "theora".
    return index < 3 && p.bytes >= 7 && p.packet[0] == 0x80 + index && std::memcmp(p.packet + 1, "theora", 6) == 0;
}

bool theoraHeadersDone(const OggStreamFormat &, int count)
{
    return count >= 3;
}

// Makes the duration arithmetic in PagePackets a plain count of frames, with empty packets
// included.
std::int64_t oneFrame(const OggStreamFormat &, const ogg_packet &, long *)
{
    return 1;
}

// Takes the linear frame number that theoraFromStored gives, not the value a page stores.
std::optional<REFERENCE_TIME> theoraToTime(const OggStreamFormat &f, std::int64_t frame)
{
    return Granule::mulDivFloor(frame, f.timeUnit, f.samplesPerUnit);
}

// The frame on screen at t: at 30000 / 1001, t = 1,000,000 is 2.997 frames and gives frame 2.
std::optional<std::int64_t> theoraToFrame(const OggStreamFormat &f, REFERENCE_TIME t)
{
    return Granule::mulDivFloor(t, f.samplesPerUnit, f.timeUnit);
}

bool theoraIsKey(const ogg_packet &p)
{
    // Both top bits clear: 0x00 to 0x3F is a key frame, 0x40 is not. An empty packet repeats a
    // picture and so cannot start one.
    return p.bytes > 0 && (p.packet[0] & 0xc0) == 0;
}

bool theoraIsData(const ogg_packet &p)
{
    // The size is tested first, as an empty packet is a frame but has no byte to read.
    return p.bytes == 0 || (p.packet[0] & 0x80) == 0;
}

Granule::Position theoraFromStored(const OggStreamFormat &f, std::int64_t stored)
{
    // Covers the -1 of a page on which no packet ends; shifting it would give a made-up key frame.
    if (stored < 0)
        return std::nullopt;
    // With shift 6 and bias 1, stored 4163 splits into key 65 and offset 3, which makes frame 65 +
    // 3 - 1 = 67.
    const std::int64_t key = stored >> f.keyFrameShift;
    const std::int64_t offset = stored & ((std::int64_t(1) << f.keyFrameShift) - 1);
    return key + offset - f.frameNumberBias;
}

// Key frame plus offset: from 3.2.1 on the number of frames up to the page's end, else its last frame's index.
std::optional<REFERENCE_TIME> theoraPageTime(const OggStreamFormat &f, std::int64_t stored)
{
    if (stored < 0)
        return std::nullopt;
    // The bias stays in, unlike in theoraFromStored: stored 4163 with shift 6 counts 68 frames, at
    // 25 a second 2.72 s, where frame 67 ends. Its start would be 2.68 s.
    return theoraToTime(f, (stored >> f.keyFrameShift) + (stored & ((std::int64_t(1) << f.keyFrameShift) - 1)));
}

std::int64_t theoraToStored(const OggStreamFormat &f, std::int64_t frame, bool keyFrame, std::int64_t *lastKey)
{
    // *lastKey belongs to the caller and carries the key frame from call to call, so frames have
    // to be passed in stream order with no key frame left out.
    if (keyFrame)
        *lastKey = frame;
    // With shift 6 the offset reaches 63. A shift of 0 leaves no offset, and each frame is then
    // named as its own key.
    const std::int64_t maxOffset = (std::int64_t(1) << f.keyFrameShift) - 1;
    // The offset field holds frames up to the next key frame; a stream that starts without one (or more
    // frames apart than the field holds, which the encoder never writes) names the latest frame it can.
    const std::int64_t key = std::clamp(*lastKey, frame - maxOffset, frame);
    // With shift 6 and bias 1, frame 67 after key 64 gives 65 << 6 | 3 = 4163, which
    // theoraFromStored turns back into 67. Frame 200 after key 64 is too far: the key is raised to
    // 137 with offset 63, and the sum still leads back to 200. The shift is done unsigned, so it
    // cannot overflow a signed value.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(key + f.frameNumberBias) << f.keyFrameShift)
        | (frame - key);
}

// --- kinds that are recognised but not cut ------------------------------------------------------------

bool never(const ogg_packet &, OggStreamFormat &)
{
    // UnsupportedRow stands outside Kinds and is chosen when nothing else matches, so it has no
    // packet to claim.
    return false;
}

bool noHeader(const OggStreamFormat &, const ogg_packet &, int)
{
    // No packet is a header here, which goes with noDone: there are none to wait for.
    return false;
}

bool noTake(OggStreamFormat &, const ogg_packet &)
{
    return false;
}

bool noDone(const OggStreamFormat &, int)
{
    // True even at a count of 0, so the header phase of such a stream is over at once.
    return true;
}

std::int64_t noDuration(const OggStreamFormat &, const ogg_packet &, long *)
{
    return 0;
}

std::optional<REFERENCE_TIME> noTime(const OggStreamFormat &, std::int64_t)
{
    // An empty time passes through streamTime and the default pageTime, so a stream that is not
    // cut never reports a position.
    return std::nullopt;
}

std::optional<std::int64_t> noGranule(const OggStreamFormat &, REFERENCE_TIME)
{
    return std::nullopt;
}

bool skeletonRecognise(const ogg_packet &p, OggStreamFormat &f)
{
    // The zero byte belongs to the magic: the length of 8 includes it.
    if (!startsWith(p, "fishead\0", 8))
        return false;
    f.codec = QStringLiteral("Skeleton");
    return true;
}

// One row per kind; the fields after canCut are the cut's policy (see StreamKinds.h).
const StreamKindRow Kinds[] = {
    {
        .kind = StreamKind::Vorbis,
        .name = "Vorbis",
        .anchor = GranuleAnchor::PacketEnd,
        .recognise = vorbisRecognise,
        .isHeader = vorbisIsHeader,
        .takeHeader = vorbisTakeHeader,
        .isData = isDataPacket,
        .headersDone = vorbisHeadersDone,
        .packetDuration = vorbisDuration,
        .granuleToTime = vorbisToTime,
        .timeToGranule = vorbisToGranule,
        .isKeyFrame = alwaysKey,
        .fromStored = StreamKindDefaults::fromStored,
        .toStored = StreamKindDefaults::toStored,
        .pageTime = StreamKindDefaults::pageTime,
        .canCut = true,
        .role = StreamRole::Sound,
        .decidesStart = false,
        .continuous = true,
        .fixedHeaders = true,
        .baseFromFirstPage = true,
        .firstDataPageAlone = true,
        .emptyPacketBytes = 0,
        .pageFlush = PageFlush::BySpan,
        .headerPagePerPacket = false,
        .rewritesHeaders = false,
        .makeCut = makeVorbisCut,
        .leftOut = false,
        .replaceComments = replaceVorbisComments,
    },
    {
        .kind = StreamKind::Opus,
        .name = "Opus",
        .anchor = GranuleAnchor::PacketEnd,
        .recognise = opusRecognise,
        .isHeader = opusIsHeader,
        .takeHeader = opusTakeHeader,
        .isData = opusIsData,
        .headersDone = opusHeadersDone,
        .packetDuration = opusDuration,
        .granuleToTime = opusToTime,
        .timeToGranule = opusToGranule,
        .isKeyFrame = alwaysKey,
        .fromStored = StreamKindDefaults::fromStored,
        .toStored = StreamKindDefaults::toStored,
        .pageTime = StreamKindDefaults::pageTime,
        .canCut = true,
        .role = StreamRole::Sound,
        .decidesStart = false,
        .continuous = true,
        .fixedHeaders = true,
        .baseFromFirstPage = true,
        .firstDataPageAlone = false,
        .emptyPacketBytes = 0,
        .pageFlush = PageFlush::BySpan,
        .headerPagePerPacket = false,
        .rewritesHeaders = true,
        .makeCut = makeOpusCut,
        .leftOut = false,
    },
    {
        .kind = StreamKind::Flac,
        .name = "FLAC",
        .anchor = GranuleAnchor::PacketEnd,
        .recognise = flacRecognise,
        .isHeader = flacIsHeader,
        .takeHeader = flacTakeHeader,
        .isData = flacIsData,
        .headersDone = flacHeadersDone,
        .packetDuration = flacDuration,
        .granuleToTime = flacToTime,
        .timeToGranule = flacToGranule,
        .isKeyFrame = alwaysKey,
        .fromStored = StreamKindDefaults::fromStored,
        .toStored = StreamKindDefaults::toStored,
        .pageTime = StreamKindDefaults::pageTime,
        .canCut = true,
        .role = StreamRole::Sound,
        .decidesStart = false,
        .continuous = true,
        .fixedHeaders = true,
        .baseFromFirstPage = true,
        .firstDataPageAlone = false,
        .emptyPacketBytes = 0,
        .pageFlush = PageFlush::BySpan,
        .headerPagePerPacket = true,
        .rewritesHeaders = true,
        .makeCut = makeFlacCut,
        .leftOut = false,
    },
    {
        .kind = StreamKind::OgmVideo,
        .name = "OGM video",
        .anchor = GranuleAnchor::PacketStart,
        .recognise = ogmVideoRecognise,
        .isHeader = ogmIsHeader,
        .takeHeader = ogmTakeHeader,
        .isData = isDataPacket,
        .headersDone = ogmHeadersDone,
        .packetDuration = ogmDuration,
        .granuleToTime = ogmToTime,
        .timeToGranule = ogmToGranule,
        .isKeyFrame = ogmIsKey,
        .fromStored = StreamKindDefaults::fromStored,
        .toStored = StreamKindDefaults::toStored,
        .pageTime = StreamKindDefaults::pageTime,
        .canCut = true,
        .role = StreamRole::Picture,
        .decidesStart = true,
        .continuous = true,
        .fixedHeaders = false,
        .baseFromFirstPage = false,
        .firstDataPageAlone = false,
        .emptyPacketBytes = 1,
        .pageFlush = PageFlush::BySpan,
        .headerPagePerPacket = false,
        .rewritesHeaders = false,
        .makeCut = makeOgmVideoCut,
        .leftOut = false,
    },
    {
        .kind = StreamKind::OgmAudio,
        .name = "OGM audio",
        .anchor = GranuleAnchor::PacketStart,
        .recognise = ogmAudioRecognise,
        .isHeader = ogmIsHeader,
        .takeHeader = ogmTakeHeader,
        .isData = isDataPacket,
        .headersDone = ogmHeadersDone,
        .packetDuration = ogmDuration,
        .granuleToTime = ogmToTime,
        .timeToGranule = ogmToGranule,
        .isKeyFrame = ogmIsKey,
        .fromStored = StreamKindDefaults::fromStored,
        .toStored = StreamKindDefaults::toStored,
        .pageTime = StreamKindDefaults::pageTime,
        .canCut = true,
        .role = StreamRole::Sound,
        .decidesStart = false,
        .continuous = true,
        .fixedHeaders = false,
        .baseFromFirstPage = false,
        .firstDataPageAlone = false,
        .emptyPacketBytes = 1,
        .pageFlush = PageFlush::BySpan,
        .headerPagePerPacket = false,
        .rewritesHeaders = false,
        .makeCut = makeOgmAudioCut,
        .leftOut = false,
    },
    {
        .kind = StreamKind::OgmText,
        .name = "OGM text",
        .anchor = GranuleAnchor::PacketStart,
        .recognise = ogmTextRecognise,
        .isHeader = ogmIsHeader,
        .takeHeader = ogmTakeHeader,
        .isData = isDataPacket,
        .headersDone = ogmHeadersDone,
        .packetDuration = ogmDuration,
        .granuleToTime = ogmToTime,
        .timeToGranule = ogmToGranule,
        .isKeyFrame = ogmIsKey,
        .fromStored = StreamKindDefaults::fromStored,
        .toStored = StreamKindDefaults::toStored,
        .pageTime = StreamKindDefaults::pageTime,
        .canCut = true,
        .role = StreamRole::Other,
        .decidesStart = false,
        .continuous = false,
        .fixedHeaders = false,
        .baseFromFirstPage = false,
        .firstDataPageAlone = false,
        .emptyPacketBytes = 1,
        .pageFlush = PageFlush::EveryPacket,
        .headerPagePerPacket = false,
        .rewritesHeaders = false,
        .makeCut = makeOgmTextCut,
        .leftOut = false,
    },
    {
        .kind = StreamKind::Theora,
        .name = "Theora",
        .anchor = GranuleAnchor::PacketStart,
        .recognise = theoraRecognise,
        .isHeader = theoraIsHeader,
        .takeHeader = theoraTakeHeader,
        .isData = theoraIsData,
        .headersDone = theoraHeadersDone,
        .packetDuration = oneFrame,
        .granuleToTime = theoraToTime,
        .timeToGranule = theoraToFrame,
        .isKeyFrame = theoraIsKey,
        .fromStored = theoraFromStored,
        .toStored = theoraToStored,
        .pageTime = theoraPageTime,
        .canCut = true,
        .role = StreamRole::Picture,
        .decidesStart = true,
        .continuous = true,
        .fixedHeaders = true,
        .baseFromFirstPage = false,
        .firstDataPageAlone = false,
        .emptyPacketBytes = 0,
        .pageFlush = PageFlush::KeyFrameAlone,
        .headerPagePerPacket = false,
        .rewritesHeaders = false,
        .makeCut = makeTheoraCut,
        .leftOut = false,
    },
    {
        .kind = StreamKind::Skeleton,
        .name = "Skeleton",
        .anchor = GranuleAnchor::PacketEnd,
        .recognise = skeletonRecognise,
        .isHeader = noHeader,
        .takeHeader = noTake,
        .isData = isDataPacket,
        .headersDone = noDone,
        .packetDuration = noDuration,
        .granuleToTime = noTime,
        .timeToGranule = noGranule,
        .isKeyFrame = alwaysKey,
        .fromStored = StreamKindDefaults::fromStored,
        .toStored = StreamKindDefaults::toStored,
        .pageTime = StreamKindDefaults::pageTime,
        .canCut = false,
        .role = StreamRole::Other,
        .decidesStart = false,
        .continuous = false,
        .fixedHeaders = false,
        .baseFromFirstPage = false,
        .firstDataPageAlone = false,
        .emptyPacketBytes = 0,
        .pageFlush = PageFlush::BySpan,
        .headerPagePerPacket = false,
        .rewritesHeaders = false,
        .makeCut = nullptr,
        .leftOut = true,
    },
};

// The fallback of identifyStream. Apart from kind, name and recognise it differs from the Skeleton
// row in leftOut alone.
const StreamKindRow UnsupportedRow{
    .kind = StreamKind::Unsupported,
    .name = "unsupported",
    .anchor = GranuleAnchor::PacketEnd,
    .recognise = never,
    .isHeader = noHeader,
    .takeHeader = noTake,
    .isData = isDataPacket,
    .headersDone = noDone,
    .packetDuration = noDuration,
    .granuleToTime = noTime,
    .timeToGranule = noGranule,
    .isKeyFrame = alwaysKey,
    .fromStored = StreamKindDefaults::fromStored,
    .toStored = StreamKindDefaults::toStored,
    .pageTime = StreamKindDefaults::pageTime,
    .canCut = false,
    .role = StreamRole::Other,
    .decidesStart = false,
    .continuous = false,
    .fixedHeaders = false,
    .baseFromFirstPage = false,
    .firstDataPageAlone = false,
    .emptyPacketBytes = 0,
    .pageFlush = PageFlush::BySpan,
    .headerPagePerPacket = false,
    .rewritesHeaders = false,
    .makeCut = nullptr,
    .leftOut = false,
};

// Codecs an Ogg file may carry that the cut does not handle, by the magic of their first packet.
struct KnownCodec {
    // May contain zero bytes, so it has to be used with its length and not as a C string.
    const char *magic;
    std::size_t length;
    const char *name;
};
// Consulted after every row has refused. Theora and Opus are listed again because their rows also
// check versions and fields: an Opus head with major version 1 is not cut but still gets its name.
// Some literals are split where the next letter, such as the d of daala, would extend the hex
// escape.
const KnownCodec OtherCodecs[] = {
    {"\x80theora", 7, "Theora"}, {"OpusHead", 8, "Opus"},     {"\x7f" "FLAC", 5, "FLAC"},
    {"fLaC", 4, "FLAC"},         {"Speex   ", 8, "Speex"},    {"\x80kate\0\0\0", 8, "Kate"},
    {"CELT    ", 8, "CELT"},     {"BBCD\0", 5, "Dirac"},      {"OVP80", 5, "VP8"},
    {"PCM     ", 8, "PCM"},      {"CMML\0\0\0\0", 8, "CMML"}, {"\x80" "daala", 6, "Daala"},
    {"OggMIDI\0", 8, "MIDI"},    {"\x01video", 6, "OGM video"}, {"\x01" "audio", 6, "OGM audio"},
};
} // namespace

// For kinds whose pages store the position itself; only -1 needs translating.
Granule::Position StreamKindDefaults::fromStored(const OggStreamFormat &, std::int64_t stored)
{
    return Granule::fromPage(stored);
}

// The key-frame arguments matter to Theora alone and are ignored here.
std::int64_t StreamKindDefaults::toStored(const OggStreamFormat &, std::int64_t granule, bool, std::int64_t *)
{
    return granule;
}

std::optional<REFERENCE_TIME> StreamKindDefaults::pageTime(const OggStreamFormat &f, std::int64_t stored)
{
    // Goes through the row, so f.row must be set. The base granule is not taken off, so this is
    // the time on the page's own scale, unlike streamTime.
    const Granule::Position g = f.row->fromStored(f, stored);
    return g ? f.row->granuleToTime(f, *g) : std::nullopt;
}

// A serial held as -1 is shown as 4294967295. An empty codec, as identifyStream leaves for an
// unlisted magic, reads "unknown codec".
QString OggStreamFormat::displayName() const
{
    // Serial numbers are unsigned 32-bit, as ogginfo and oggz show them.
    return Texts::streamName(qint64(quint32(serial)), codec.isEmpty() ? QStringLiteral("unknown codec") : codec);
}

std::optional<REFERENCE_TIME> streamTime(const OggStreamFormat &format, std::int64_t granule)
{
    // Time 0 lies at baseGranule: an Opus stream with base 312 has granule 48312 at 48000 samples,
    // or 1 s. A difference beyond 64 bits gives no time.
    const auto g = Granule::sub(granule, format.baseGranule);
    if (!g)
        return std::nullopt;
    return format.row->granuleToTime(format, *g);
}

Granule::Position pageGranule(const OggStreamFormat &format, const ogg_page &page)
{
    // In the numbering the cut computes with, so for Theora a frame number; empty where no packet
    // ends on the page.
    return format.row->fromStored(format, ogg_page_granulepos(&page));
}

std::optional<std::int64_t> streamGranule(const OggStreamFormat &format, REFERENCE_TIME time)
{
    const auto g = format.row->timeToGranule(format, time);
    if (!g)
        return std::nullopt;
    // The base is added after the floor: 1 s of Opus with base 312 gives 48000 + 312 = 48312.
    // Callers must handle an empty result, from the conversion or from this sum.
    return Granule::add(*g, format.baseGranule);
}

const StreamKindRow &identifyStream(const ogg_packet &packet, OggStreamFormat &format)
{
    for (const StreamKindRow &row : Kinds) {
        // A fresh candidate per row, since a row may fill fields before it refuses, as
        // ogmRecogniseType does with the time unit. Only the serial is carried over.
        OggStreamFormat candidate;
        candidate.serial = format.serial;
        if (row.recognise(packet, candidate)) {
            // Replaces all the caller's format held, earlier headers included, so identification
            // has to come before any header is stored.
            format = std::move(candidate);
            // Set after the move, which overwrites it. The rows have static lifetime, so the
            // pointer stays valid.
            format.row = &row;
            return row;
        }
    }
    // Without a match the other fields keep the caller's values; the codec is cleared so that no
    // earlier name survives when the table has none.
    format.codec.clear();
    for (const KnownCodec &codec : OtherCodecs)
        if (startsWith(packet, codec.magic, codec.length)) {
            format.codec = QString::fromLatin1(codec.name);
            break;
        }
    format.row = &UnsupportedRow;
    return UnsupportedRow;
}
