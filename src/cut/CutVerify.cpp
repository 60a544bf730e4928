#include "cut/CutVerify.h"

#include "core/Texts.h"
#include "cut/CutChain.h"
#include "cut/FlacRangeDecoder.h"
#include "cut/OggFileScan.h"
#include "cut/OpusRangeDecoder.h"
#include "cut/VorbisRangeDecoder.h"
#include "cut/filters/FileSource.h"
#include "cut/filters/OggPageReader.h"
#include "cut/ogg/Granule.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// One excerpt stream beside its source stream, for a kind's own check.
struct StreamPair {
    OggFilePages &sourcePages;
    const ScannedFile &source;
    const ScannedStream &sourceStream;
    OggFilePages &excerptPages;
    const ScannedFile &excerpt;
    const ScannedStream &excerptStream;
    REFERENCE_TIME cutStart;
    REFERENCE_TIME cutEnd;
    bool startMayMove; // a stream of the input (video) decides the start: the excerpt may start before cutStart
};

// Vorbis: the excerpt holds exactly samples [s0, s1) of the source (s0 moved back with the start when a video
// stream decides it), and its first and last 100 ms decode to the source's samples bit for bit.
QString checkVorbis(const StreamPair &p)
{
    const OggStreamFormat &source = *p.sourceStream.format;
    const int serial = p.excerptStream.format->serial;
    const long rate = source.vorbis->info()->rate;
    const std::int64_t sourceEnd = p.sourceStream.lastGranule.value_or(0) - source.baseGranule;
    const std::int64_t s1 = std::min<std::int64_t>(*Granule::mulDivFloor(p.cutEnd, rate, MediaTime::Second), sourceEnd);
    const std::int64_t s0Asked = *Granule::mulDivFloor(p.cutStart, rate, MediaTime::Second);
    const std::int64_t length = p.excerptStream.lastGranule.value_or(0);
    const std::int64_t exact = s1 - s0Asked;
    const auto samples = [](std::int64_t n) { return Texts::cutSamples(n); };
    // A stream that ended before the range keeps its headers and no sound.
    if (exact <= 0 && !p.startMayMove)
        return length == 0 ? QString() : Texts::verifyDuration(serial, samples(length), samples(0));
    // Ogg Vorbis trims a packet at one end only: a range inside one packet's samples is that packet from the
    // range's start to the packet's end, or, inside the stream's last packet (where the one page is also the
    // last), from the packet's start to the range's end. Either holds the range and less than a packet more.
    const std::int64_t longestPacket = vorbis_info_blocksize(source.vorbis->info(), 1) / 2;
    const bool onePacket = !p.startMayMove && exact < longestPacket && length > exact && length - exact < longestPacket;
    std::vector<std::int64_t> starts; // where the excerpt may start in the source, each tried in turn
    if (p.startMayMove) {
        if (s1 - length < 0 || s1 - length > s0Asked)
            return Texts::verifyDuration(serial, samples(length), samples(exact));
        starts = {s1 - length};
    } else if (length == exact) {
        starts = {s0Asked};
    } else if (onePacket) {
        starts = {s0Asked};
        if (s1 - length >= 0)
            starts.push_back(s1 - length);
    } else {
        return Texts::verifyDuration(serial, samples(length), samples(exact));
    }

    const std::int64_t probe = std::min<std::int64_t>(length, rate / 10);
    // One decoder for both files when their setups are the same (building a setup's tables costs more than the
    // decoding here).
    const OggStreamFormat &excerpt = *p.excerptStream.format;
    const bool sameSetup = excerpt.headers.size() >= 3 && source.headers.size() >= 3 && excerpt.headers[2] == source.headers[2];
    VorbisPacketDecoder sourceDecoder(source);
    std::optional<VorbisPacketDecoder> ownDecoder;
    if (!sameSetup)
        ownDecoder.emplace(excerpt);
    VorbisPacketDecoder &excerptDecoder = sameSetup ? sourceDecoder : *ownDecoder;
    const auto compare = [&](std::int64_t s0, std::int64_t excerptFrom, const QString &where) -> QString {
        const auto mine = decodeVorbisRange(excerptDecoder, p.excerptPages, p.excerpt, excerpt, excerptFrom, probe);
        const auto theirs = decodeVorbisRange(sourceDecoder, p.sourcePages, p.source, source,
                                              source.baseGranule + s0 + excerptFrom, probe);
        if (!mine || !theirs)
            return Texts::verifyUndecodable(serial);
        if (mine->size() != theirs->size() || std::memcmp(mine->data(), theirs->data(), mine->size() * sizeof(float)) != 0)
            return Texts::verifySamples(serial, where);
        return {};
    };
    if (probe <= 0)
        return {};
    QString differs;
    for (const std::int64_t s0 : starts) {
        differs = compare(s0, 0, Texts::verifyStart());
        if (differs.isEmpty())
            return compare(s0, length - probe, Texts::verifyEnd());
    }
    return differs;
}

// Where an excerpt stream lies in its source, in samples counted from each one's time 0, and how many of its
// first and last samples are decoded and compared.
struct SampleSpan {
    std::int64_t sourceStart = 0; // the source's sample at the excerpt's first
    std::int64_t length = 0;      // the excerpt's samples
    std::int64_t probe = 0;       // min(length, 100 ms)
};

// An excerpt of a kind cut to the sample (Opus, FLAC) holds exactly samples [s0, s1) of the range (s0 moved back
// with the start when a video stream decides it, s1 no further than the source's end). Nothing, with *differs
// set, when its length says otherwise.
std::optional<SampleSpan> exactSpan(const StreamPair &p, long rate, QString *differs)
{
    const OggStreamFormat &source = *p.sourceStream.format;
    const OggStreamFormat &excerpt = *p.excerptStream.format;
    const std::int64_t sourceEnd = std::max<std::int64_t>(0, p.sourceStream.lastGranule.value_or(0) - source.baseGranule);
    const std::int64_t s1 = std::min<std::int64_t>(*Granule::mulDivFloor(p.cutEnd, rate, MediaTime::Second), sourceEnd);
    const std::int64_t s0Asked = *Granule::mulDivFloor(p.cutStart, rate, MediaTime::Second);
    const std::int64_t length = std::max<std::int64_t>(0, p.excerptStream.lastGranule.value_or(0) - excerpt.baseGranule);
    const std::int64_t exact = std::max<std::int64_t>(0, s1 - s0Asked);
    SampleSpan span;
    span.length = length;
    span.probe = std::min<std::int64_t>(length, rate / 10);
    if (p.startMayMove && length > 0 && s1 - length >= 0 && s1 - length <= s0Asked) {
        span.sourceStart = s1 - length;
        return span;
    }
    if (length != exact) {
        *differs = Texts::verifyDuration(excerpt.serial, Texts::cutSamples(length), Texts::cutSamples(exact));
        return std::nullopt;
    }
    span.sourceStart = s0Asked;
    return span;
}

// Decodes the excerpt's first and last span.probe samples and the source's at the same places, each with
// `decode(decoder, fromExcerpt, granule)`, and names the first end where `agree(source, excerpt)` says no.
template <typename Decoder, typename Decode, typename Agree>
QString compareEnds(const StreamPair &p, const SampleSpan &span, Decoder &sourceDecoder, Decoder &excerptDecoder,
                    Decode decode, Agree agree)
{
    const int serial = p.excerptStream.format->serial;
    const auto compare = [&](std::int64_t at, const QString &where) -> QString {
        const auto mine = decode(excerptDecoder, true, p.excerptStream.format->baseGranule + at);
        const auto theirs = decode(sourceDecoder, false, p.sourceStream.format->baseGranule + span.sourceStart + at);
        if (!mine || !theirs)
            return Texts::verifyUndecodable(serial);
        if (mine->size() != theirs->size() || !agree(*theirs, *mine))
            return Texts::verifySamples(serial, where);
        return {};
    };
    const QString differs = compare(0, Texts::verifyStart());
    return differs.isEmpty() ? compare(span.length - span.probe, Texts::verifyEnd()) : differs;
}

// FLAC: exactly samples [s0, s1) of the source, and its first and last 100 ms decode with libFLAC to the
// source's samples bit for bit (also where the cut encoded a boundary frame again).
QString checkFlac(const StreamPair &p)
{
    const OggStreamFormat &source = *p.sourceStream.format;
    const OggStreamFormat &excerpt = *p.excerptStream.format;
    if (!source.flac || source.flac->sampleRate <= 0 || source.headers.empty() || excerpt.headers.empty())
        return Texts::verifyUndecodable(excerpt.serial);
    QString differs;
    const std::optional<SampleSpan> span = exactSpan(p, source.flac->sampleRate, &differs);
    if (!span || span->probe <= 0)
        return differs;
    FlacFrameDecoder sourceDecoder(source.headers.front());
    FlacFrameDecoder excerptDecoder(excerpt.headers.front());
    const auto decode = [&](FlacFrameDecoder &decoder, bool fromExcerpt, std::int64_t granule) {
        return fromExcerpt ? decodeFlacRange(decoder, p.excerptPages, p.excerpt, excerpt, granule, span->probe)
                           : decodeFlacRange(decoder, p.sourcePages, p.source, source, granule, span->probe);
    };
    return compareEnds(p, *span, sourceDecoder, excerptDecoder, decode,
                       [](const auto &theirs, const auto &mine) { return mine == theirs; });
}

// Opus: exactly samples [s0, s1) of the source at 48 kHz, and its first and last 100 ms decode as the source's
// do. Each side is decoded by a fresh decoder from the same packet on, 80 ms before the samples compared (as a
// player that seeks): the excerpt's pre-roll must hold that packet (else its decoder starts elsewhere and the
// two disagree), its pre-skip and end trimming must put the samples where the source has them, and its packets
// must be the source's. The two decodes then agree within OpusMinAgreementDb.
QString checkOpus(const StreamPair &p)
{
    const OggStreamFormat &source = *p.sourceStream.format;
    const OggStreamFormat &excerpt = *p.excerptStream.format;
    QString differs;
    const std::optional<SampleSpan> span = exactSpan(p, 48000, &differs);
    if (!span || span->probe <= 0)
        return differs;
    if (source.headers.empty() || excerpt.headers.empty())
        return Texts::verifyUndecodable(excerpt.serial);
    // One decoder for both files when their channel layouts are the same (the excerpt's OpusHead is its
    // source's but for the pre-skip): making one costs more than decoding here.
    const QByteArray &sourceHead = source.headers.front();
    const QByteArray &excerptHead = excerpt.headers.front();
    const bool sameLayout = sourceHead.size() == excerptHead.size() && sourceHead.size() >= 19
        && sourceHead.mid(18) == excerptHead.mid(18) && sourceHead[9] == excerptHead[9];
    OpusPacketDecoder sourceDecoder(sourceHead);
    std::optional<OpusPacketDecoder> ownDecoder;
    if (!sameLayout)
        ownDecoder.emplace(excerptHead);
    OpusPacketDecoder &excerptDecoder = sameLayout ? sourceDecoder : *ownDecoder;
    const auto decode = [&](OpusPacketDecoder &decoder, bool fromExcerpt, std::int64_t granule) {
        return fromExcerpt ? decodeOpusRange(decoder, p.excerptPages, p.excerpt, excerpt, granule, span->probe)
                           : decodeOpusRange(decoder, p.sourcePages, p.source, source, granule, span->probe);
    };
    return compareEnds(p, *span, sourceDecoder, excerptDecoder, decode, [](const auto &theirs, const auto &mine) {
        return opusAgreementDb(theirs, mine) >= OpusMinAgreementDb;
    });
}

// The kinds with a check of their own; the others get the common one below. A kind's owner adds its row.
struct KindCheck {
    StreamKind kind;
    QString (*check)(const StreamPair &pair);
};
const KindCheck KindChecks[] = {
    {StreamKind::Vorbis, checkVorbis},
    {StreamKind::Opus, checkOpus},
    {StreamKind::Flac, checkFlac},
};

// Any kind: nothing of the stream lies after the range's end.
QString checkTimes(const StreamPair &p)
{
    const OggStreamFormat &f = *p.excerptStream.format;
    if (!p.excerptStream.lastGranule || !f.row)
        return {};
    const std::optional<REFERENCE_TIME> last = streamTime(f, *p.excerptStream.lastGranule);
    const REFERENCE_TIME end = std::min(p.cutEnd, p.source.duration);
    const REFERENCE_TIME longest = p.startMayMove ? end : end - p.cutStart;
    if (last && *last > longest + MediaTime::Millisecond)
        return Texts::verifyDuration(f.serial, FormatMediaTime(*last), FormatMediaTime(longest));
    return {};
}

QString serialList(std::vector<int> serials)
{
    std::sort(serials.begin(), serials.end());
    QStringList names;
    for (const int serial : serials)
        names << QString::number(serial);
    return names.isEmpty() ? QStringLiteral("-") : names.join(QLatin1String(", "));
}

// Every page of the excerpt, in one pass: framing and checksums, page numbers, end-of-stream pages. `firstPages`
// gets each serial's first page offset. A long excerpt's pages are read and their checksums verified ahead, on
// the page reader's threads, as the cut reads its input.
QString checkPages(const QString &excerptFile, std::map<int, std::int64_t> &firstPages)
{
    constexpr std::int64_t ChunkBytes = 64 * 1024;
    const auto source = std::make_shared<FileSource>();
    if (HResult hr = source->Load(excerptFile, nullptr); hr.failed())
        return source->ErrorText().isEmpty() ? messageForHResult(hr) : source->ErrorText();
    std::shared_ptr<IAsyncReader> reader;
    std::int64_t size = 0;
    std::int64_t available = 0;
    const auto pins = source->pins();
    if (pins.empty() || QueryInterface(pins.front(), &reader).failed() || !reader)
        return messageForHResult(E_NOINTERFACE);
    if (HResult hr = reader->Length(&size, &available); hr.failed())
        return messageForHResult(hr);
    OggPageReader pages(reader, size, ChunkBytes);
    pages.enableReadAhead({});
    pages.seek(0);
    struct Seen {
        long pageNo = -1;
        bool ended = false;
    };
    std::map<int, Seen> seen;
    ogg_page page;
    std::int64_t offset = 0;
    for (;;) {
        const OggPageReader::Result r = pages.next(&page, &offset, -1);
        if (pages.skippedBytes() > 0)
            return Texts::verifyBadPage(pages.firstSkipOffset());
        if (r == OggPageReader::Result::End)
            break;
        if (r == OggPageReader::Result::Error)
            return pages.errorMessage().isEmpty() ? messageForHResult(pages.error()) : pages.errorMessage();
        const int serial = ogg_page_serialno(&page);
        const auto [it, added] = seen.try_emplace(serial);
        if (added)
            firstPages[serial] = offset;
        Seen &s = it->second;
        if (s.ended)
            return Texts::verifyAfterEnd(serial);
        if (ogg_page_pageno(&page) != s.pageNo + 1)
            return Texts::verifyPageGap(serial);
        s.pageNo = ogg_page_pageno(&page);
        s.ended = ogg_page_eos(&page) != 0;
    }
    for (const auto &[serial, s] : seen)
        if (!s.ended)
            return Texts::verifyNoEnd(serial);
    return {};
}

// One link of the excerpt (the whole excerpt when it is no chain) against the part of the input it was cut
// from, both pages set to their windows: the streams (the input's serials, or those they were given in
// `serials`), each stream's duration, each kind's own check. `order` holds the serials of the link's pages.
QString checkLink(OggFilePages &sourcePages, OggFilePages &excerptPages, const std::vector<int> &order,
                  REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd, const std::map<int, int> &serials)
{
    QString error;
    const auto outputSerial = [&serials](int serial) {
        const auto it = serials.find(serial);
        return it == serials.end() ? serial : it->second;
    };
    const std::optional<ScannedFile> source = scanOggFile(sourcePages, &error);
    if (!source)
        return error;
    const std::optional<ScannedFile> excerpt = scanOggFile(excerptPages, &error);
    if (!excerpt)
        return error;
    std::vector<int> expected;
    bool startMayMove = false;
    for (const ScannedStream &s : source->streams) {
        if (!s.format->row || s.format->row->leftOut)
            continue;
        expected.push_back(outputSerial(s.format->serial));
        startMayMove = startMayMove || s.format->row->decidesStart;
    }
    if (serialList(expected) != serialList(order))
        return Texts::verifyStreams(serialList(expected), serialList(order));

    for (const ScannedStream &s : excerpt->streams) {
        const ScannedStream *from = nullptr;
        for (const ScannedStream &candidate : source->streams)
            if (outputSerial(candidate.format->serial) == s.format->serial)
                from = &candidate;
        if (!from || !from->format->row)
            continue;
        const StreamPair pair{sourcePages, *source, *from, excerptPages, *excerpt, s, cutStart, cutEnd, startMayMove};
        // A kind with a check of its own checks its duration more closely than the common check can.
        const auto own = std::find_if(std::begin(KindChecks), std::end(KindChecks),
                                      [&](const KindCheck &check) { return check.kind == from->format->row->kind; });
        if (QString differs = own == std::end(KindChecks) ? checkTimes(pair) : own->check(pair); !differs.isEmpty())
            return differs;
    }
    return {};
}

// Opens the input and the excerpt and checks every page of the excerpt; what is wrong, or nothing.
QString openAndCheckPages(const QString &input, const QString &excerptFile, OggFilePages &sourcePages,
                          OggFilePages &excerptPages, std::map<int, std::int64_t> &firstPages)
{
    QString error;
    if (!sourcePages.open(input, &error) || !excerptPages.open(excerptFile, &error))
        return error;
    return checkPages(excerptFile, firstPages);
}

QString verify(const QString &input, const QString &excerptFile, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd)
{
    OggFilePages sourcePages;
    OggFilePages excerptPages;
    std::map<int, std::int64_t> firstPages;
    if (QString differs = openAndCheckPages(input, excerptFile, sourcePages, excerptPages, firstPages);
        !differs.isEmpty())
        return differs;
    std::vector<int> order;
    for (const auto &entry : firstPages)
        order.push_back(entry.first);
    return checkLink(sourcePages, excerptPages, order, cutStart, cutEnd, {});
}

QString verifyChain(const QString &input, const QString &excerptFile, const std::vector<CutPiece> &pieces)
{
    OggFilePages sourcePages;
    OggFilePages excerptPages;
    std::map<int, std::int64_t> firstPages;
    if (QString differs = openAndCheckPages(input, excerptFile, sourcePages, excerptPages, firstPages);
        !differs.isEmpty())
        return differs;
    QString error;
    const std::optional<std::vector<OggLink>> links = findOggLinks(excerptFile, &error);
    if (!links)
        return error;
    if (links->size() != pieces.size())
        return Texts::verifyLinks(int(pieces.size()), int(links->size()));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const CutPiece &piece = pieces[i];
        const OggLink &link = (*links)[i];
        std::vector<int> order;
        for (const auto &[serial, offset] : firstPages)
            if (offset >= link.begin && offset < link.end)
                order.push_back(serial);
        if (piece.windowEnd > piece.windowBegin)
            sourcePages.setWindow(piece.windowBegin, piece.windowEnd);
        excerptPages.setWindow(link.begin, link.end);
        if (QString differs = checkLink(sourcePages, excerptPages, order, piece.start, piece.end, piece.serials);
            !differs.isEmpty())
            return pieces.size() > 1 ? Texts::verifyInLink(int(i + 1), differs) : differs;
    }
    return {};
}

} // namespace

VerifyResult verifyExcerpt(const QString &input, const QString &excerpt, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd)
{
    VerifyResult result;
    result.checked = true;
    const QString differs = verify(input, excerpt, cutStart, cutEnd);
    if (!differs.isEmpty())
        result.mismatch = Texts::verifyFailed(differs);
    return result;
}

VerifyResult verifyChainedExcerpt(const QString &input, const QString &excerpt, const std::vector<CutPiece> &pieces)
{
    VerifyResult result;
    result.checked = true;
    const QString differs = verifyChain(input, excerpt, pieces);
    if (!differs.isEmpty())
        result.mismatch = Texts::verifyFailed(differs);
    return result;
}
