/*
 * Reads what can be told about an Ogg input without cutting it. Both entry points open the file's
 * pages and scan them first. The description path then merges the scan with the chain's links, for
 * the duration and the picture flag, and reads the comment fields out of the stored headers. The
 * level path goes back to the data pages and decodes one Vorbis stream, gathering squared samples
 * per window. Either path gives nothing and an error text when a step fails.
 */
#include "cut/OggInput.h"

#include "core/FileNames.h"
#include "core/Texts.h"
#include "cut/CommentPacket.h"
#include "cut/CutChain.h"
#include "cut/OggFileScan.h"

#include <cmath>

namespace {

std::optional<OggInputInfo> readInput(const QString &file, QString *error)
{
    OggFilePages pages;
    if (!pages.open(file, error))
        return std::nullopt;
    const std::optional<ScannedFile> scanned = scanOggFile(pages, error);
    if (!scanned)
        return std::nullopt;
    OggInputInfo info;
    info.duration = scanned->duration;
    std::optional<std::vector<OggLink>> links = findOggLinks(file, error);
    if (!links)
        return std::nullopt;
    // A file with one link keeps the duration of the scan. In a chain the links are timed first,
    // then the last one's start plus duration gives the whole: a last link starting at 60 s and
    // lasting 30 s makes 90 s.
    if (links->size() > 1) {
        if (!timeOggLinks(file, *links, error))
            return std::nullopt;
        info.links = int(links->size());
        info.duration = links->back().start + links->back().duration;
    }
    for (const OggLink &link : *links)
        info.picture = info.picture || link.picture;
    for (const ScannedStream &s : scanned->streams) {
        const OggStreamFormat &f = *s.format;
        info.picture = info.picture || (f.row && f.row->role == StreamRole::Picture);
        OggInputStream stream;
        stream.serial = f.serial;
        stream.codec = f.codec;
        // A stream without a row in the format table has no known way to be cut, so it counts as
        // not kept.
        stream.kept = f.row && f.row->canCut && !f.row->leftOut;
        const bool vorbis = f.row && f.row->kind == StreamKind::Vorbis;
        if (vorbis && f.vorbis)
            stream.sampleRate = int(f.vorbis->info()->rate);
        // Vorbis and the Ogg Media kinds keep their comments in the second header, in the Vorbis layout.
        if (f.headers.size() >= 2) {
            // Comments that do not parse are no error: vendor and fields just stay empty.
            if (const auto comments = parseCommentPacket(f.headers[1], QByteArrayLiteral("\x03vorbis"), vorbis)) {
                stream.vendor = comments->vendor;
                stream.comments = comments->fields;
            }
        }
        info.streams.push_back(stream);
    }
    return info;
}

std::optional<std::vector<float>> readLevels(const QString &file, REFERENCE_TIME window, QString *error)
{
    OggFilePages pages;
    if (!pages.open(file, error))
        return std::nullopt;
    const std::optional<ScannedFile> scanned = scanOggFile(pages, error);
    if (!scanned)
        return std::nullopt;
    const ScannedStream *stream = nullptr;
    // The first Vorbis stream wins; later ones are not measured.
    for (const ScannedStream &s : scanned->streams)
        if (!stream && s.format->row && s.format->row->kind == StreamKind::Vorbis)
            stream = &s;
    if (!stream) {
        *error = Texts::silenceNeedsVorbis();
        return std::nullopt;
    }
    VorbisPageDecoder decoder(*stream->format);
    if (!decoder.valid()) {
        *error = Texts::inputDamaged();
        return std::nullopt;
    }
    const int channels = decoder.channels();
    // Multiplying before dividing keeps the precision: a tenth of a second at 44100 Hz gives 4410
    // samples. The minimum of 1 keeps a window shorter than one sample from becoming a zero
    // divisor below.
    const std::int64_t windowSamples
        = std::max<std::int64_t>(1, window * decoder.rate() / MediaTime::Second);
    const std::int64_t base = stream->format->baseGranule;
    std::vector<double> sums;
    std::vector<std::int64_t> counts;
    const VorbisPageDecoder::Sink sink = [&](std::int64_t first, float *const *pcm, int n) {
        for (int i = 0; i < n; ++i) {
            // Samples are numbered from the stream's base granule, so that index 0 is time 0. With
            // a base of 1000, a block starting at 900 has its first 100 samples dropped.
            const std::int64_t number = first + i - base;
            if (number < 0)
                continue;
            const std::size_t index = std::size_t(number / windowSamples);
            // The number of windows is not known beforehand, so both vectors grow together as
            // samples arrive. Windows passed over in a gap keep a count of 0.
            if (index >= sums.size()) {
                sums.resize(index + 1, 0.0);
                counts.resize(index + 1, 0);
            }
            for (int c = 0; c < channels; ++c)
                sums[index] += double(pcm[c][i]) * double(pcm[c][i]);
            counts[index] += channels;
        }
        return true;
    };
    const int serial = stream->format->serial;
    pages.seek(scanned->dataStart);
    ogg_page page;
    std::int64_t offset = 0;
    OggFilePages::Result r;
    while ((r = pages.next(&page, &offset)) != OggFilePages::Result::End) {
        if (r == OggFilePages::Result::Error) {
            *error = pages.error();
            return std::nullopt;
        }
        if (r == OggFilePages::Result::Page && ogg_page_serialno(&page) == serial) {
            decoder.pagein(&page, sink);
            // Stopping here leaves the later links of a chain out of the levels.
            if (ogg_page_eos(&page))
                break;
        }
    }
    // Each count holds samples times channels, so a short last window is averaged over what it
    // really has. A stereo window of 4410 samples, all at 0.5, sums to 2205 over 8820 values: the
    // root of 0.25 is 0.5.
    std::vector<float> levels(sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i)
        levels[i] = counts[i] > 0 ? float(std::sqrt(sums[i] / double(counts[i]))) : 0.0f;
    return levels;
}

} // namespace

// What goes wrong is told about the file, naming it.
std::optional<OggInputInfo> readOggInput(const QString &file, QString *error)
{
    std::optional<OggInputInfo> info = readInput(file, error);
    if (!info && error)
        *error = messageAboutFile(file, *error);
    return info;
}

std::optional<std::vector<float>> readVorbisLevels(const QString &file, REFERENCE_TIME window, QString *error)
{
    return readLevels(file, window, error);
}
