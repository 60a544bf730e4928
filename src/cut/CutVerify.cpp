#include "cut/CutVerify.h"

#include "core/Texts.h"
#include "cut/OggFileScan.h"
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
    const int serial = source.serial;
    const long rate = source.vorbis->info()->rate;
    const std::int64_t sourceEnd = p.sourceStream.lastGranule.value_or(0) - source.baseGranule;
    const std::int64_t s1 = std::min<std::int64_t>(*Granule::mulDivFloor(p.cutEnd, rate, MediaTime::Second), sourceEnd);
    const std::int64_t s0Asked = *Granule::mulDivFloor(p.cutStart, rate, MediaTime::Second);
    const std::int64_t length = p.excerptStream.lastGranule.value_or(0);
    const std::int64_t s0 = p.startMayMove ? s1 - length : s0Asked;
    const auto samples = [](std::int64_t n) { return Texts::cutSamples(n); };
    if (p.startMayMove ? (s0 < 0 || s0 > s0Asked) : length != s1 - s0)
        return Texts::verifyDuration(serial, samples(length), samples(s1 - s0Asked));

    const std::int64_t probe = std::min<std::int64_t>(length, rate / 10);
    const auto compare = [&](std::int64_t excerptFrom, const QString &where) -> QString {
        const auto mine = decodeVorbisRange(p.excerptPages, p.excerpt, serial, excerptFrom, probe);
        const auto theirs
            = decodeVorbisRange(p.sourcePages, p.source, serial, source.baseGranule + s0 + excerptFrom, probe);
        if (!mine || !theirs)
            return Texts::verifyUndecodable(serial);
        if (mine->size() != theirs->size() || std::memcmp(mine->data(), theirs->data(), mine->size() * sizeof(float)) != 0)
            return Texts::verifySamples(serial, where);
        return {};
    };
    if (probe <= 0)
        return {};
    if (QString differs = compare(0, Texts::verifyStart()); !differs.isEmpty())
        return differs;
    return compare(length - probe, Texts::verifyEnd());
}

// The kinds with a check of their own; the others get the common one below. A kind's owner adds its row.
struct KindCheck {
    StreamKind kind;
    QString (*check)(const StreamPair &pair);
};
const KindCheck KindChecks[] = {
    {StreamKind::Vorbis, checkVorbis},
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

QString verify(const QString &input, const QString &excerptFile, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd)
{
    OggFilePages sourcePages;
    OggFilePages excerptPages;
    QString error;
    if (!sourcePages.open(input, &error) || !excerptPages.open(excerptFile, &error))
        return error;

    // Every page, in one pass: framing and checksums, page numbers, end-of-stream pages.
    struct Seen {
        long pageNo = -1;
        bool ended = false;
    };
    std::map<int, Seen> seen;
    std::vector<int> order;
    ogg_page page;
    std::int64_t offset = 0;
    for (;;) {
        const OggFilePages::Result r = excerptPages.next(&page, &offset);
        if (r == OggFilePages::Result::End)
            break;
        if (r == OggFilePages::Result::Error)
            return excerptPages.error();
        if (r == OggFilePages::Result::Skipped)
            return Texts::verifyBadPage(offset);
        const int serial = ogg_page_serialno(&page);
        const auto [it, added] = seen.try_emplace(serial);
        if (added)
            order.push_back(serial);
        Seen &s = it->second;
        if (s.ended)
            return Texts::verifyAfterEnd(serial);
        if (ogg_page_pageno(&page) != s.pageNo + 1)
            return Texts::verifyPageGap(serial);
        s.pageNo = ogg_page_pageno(&page);
        s.ended = ogg_page_eos(&page) != 0;
    }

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
        expected.push_back(s.format->serial);
        startMayMove = startMayMove || s.format->row->decidesStart;
    }
    if (serialList(expected) != serialList(order))
        return Texts::verifyStreams(serialList(expected), serialList(order));
    for (const int serial : order)
        if (!seen[serial].ended)
            return Texts::verifyNoEnd(serial);

    for (const ScannedStream &s : excerpt->streams) {
        const ScannedStream *from = nullptr;
        for (const ScannedStream &candidate : source->streams)
            if (candidate.format->serial == s.format->serial)
                from = &candidate;
        if (!from || !from->format->row)
            continue;
        const StreamPair pair{sourcePages, *source, *from, excerptPages, *excerpt, s, cutStart, cutEnd, startMayMove};
        if (QString differs = checkTimes(pair); !differs.isEmpty())
            return differs;
        for (const KindCheck &check : KindChecks) {
            if (check.kind != from->format->row->kind)
                continue;
            if (QString differs = check.check(pair); !differs.isEmpty())
                return differs;
        }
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
