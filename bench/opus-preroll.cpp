// How long an Opus excerpt's pre-roll must be for its decode to match the source's: for encoder settings across
// the modes (SILK, hybrid, CELT), bitrates, frame sizes and channel counts, excerpts are built the way the cut
// builds them (the packets from the one that holds start - preroll, OpusHead's pre-skip reaching the start, the
// last page's granule position trimming the end) with each pre-roll in turn, decoded as `opusdec --no-dither`
// does, and compared with the same range of the source's own decode. Prints, per setting and pre-roll, the
// lowest signal-to-noise ratio over the starts tried in the excerpt's first 20 ms and over the whole excerpt
// ("=" where every excerpt was identical), and which pre-roll first gave identical output everywhere.
//
// opus-preroll [--seconds S] [--starts N]

#include "fixtures/OggPackets.h"
#include "fixtures/OpusFixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <opus/opus.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

struct Setting {
    const char *name;
    int channels;
    OpusFixtureOptions options;
};

OpusFixtureOptions options(int inputRate, int bitrate, OpusFixtureMode mode, double frameMs = 20.0,
                           FixtureSignal signal = FixtureSignal::Tones, int application = 2049)
{
    OpusFixtureOptions o;
    o.inputRate = inputRate;
    o.bitrate = bitrate;
    o.mode = mode;
    o.frameMs = frameMs;
    o.signal = signal;
    o.application = application;
    return o;
}

// The excerpt [s0, s1) (48 kHz samples of the source's output) with `preroll` samples of pre-roll, as bytes.
QByteArray excerpt(const std::vector<OggPacketInfo> &packets, qint64 s0, qint64 s1, qint64 preroll)
{
    const QByteArray head = packets[0].data;
    const qint64 preSkip = qint64(quint8(head[10])) | qint64(quint8(head[11])) << 8;
    std::vector<qint64> granules;
    qint64 g = 0;
    for (std::size_t i = 2; i < packets.size(); ++i) {
        const QByteArray &p = packets[i].data;
        g += std::max(0, opus_packet_get_nb_samples(reinterpret_cast<const unsigned char *>(p.constData()),
                                                    opus_int32(p.size()), 48000));
        granules.push_back(packets[i].eos ? std::min(g, packets[i].pageGranulePos) : g);
    }
    const qint64 a0 = preSkip + s0;
    const qint64 a1 = std::min(preSkip + s1, granules.back());
    std::size_t first = 0;
    while (first < granules.size() && granules[first] <= a0 - preroll)
        ++first;
    const QByteArray &firstData = packets[first + 2].data;
    const qint64 base = granules[first]
        - opus_packet_get_nb_samples(reinterpret_cast<const unsigned char *>(firstData.constData()),
                                     opus_int32(firstData.size()), 48000);
    QByteArray newHead = head;
    newHead[10] = char((a0 - base) & 0xFF);
    newHead[11] = char(((a0 - base) >> 8) & 0xFF);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    OggStreamWriter writer(&buffer, packets[0].serialNumber);
    writer.packet(newHead, 0);
    writer.flush();
    writer.packet(packets[1].data, 0);
    writer.flush();
    for (std::size_t i = first; i < granules.size(); ++i) {
        const bool last = granules[i] >= a1 || i + 1 == granules.size();
        writer.packet(packets[i + 2].data, std::min(granules[i], a1) - base, last);
        if (last)
            break;
    }
    writer.flush();
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    double seconds = 8.0;
    int starts = 6;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = std::max(4.0, args[++i].toDouble());
        else if (args[i] == QLatin1String("--starts") && i + 1 < args.size())
            starts = std::max(1, args[++i].toInt());
    }
    const std::vector<Setting> settings = {
        {"SILK NB mono 8k in 12k", 1, options(8000, 12000, OpusFixtureMode::Silk)},
        {"SILK WB mono 16k in 24k", 1, options(16000, 24000, OpusFixtureMode::Silk)},
        {"SILK WB stereo 16k in 32k", 2, options(16000, 32000, OpusFixtureMode::Silk)},
        {"SILK mono 60ms 16k in 16k", 1, options(16000, 16000, OpusFixtureMode::Silk, 60.0)},
        {"hybrid mono 32k", 1, options(48000, 32000, OpusFixtureMode::Hybrid)},
        {"hybrid stereo 48k", 2, options(48000, 48000, OpusFixtureMode::Hybrid)},
        {"hybrid stereo 10ms 64k", 2, options(48000, 64000, OpusFixtureMode::Hybrid, 10.0)},
        {"CELT mono 64k 10ms", 1, options(48000, 64000, OpusFixtureMode::Celt, 10.0)},
        {"CELT stereo 96k", 2, options(48000, 96000, OpusFixtureMode::Celt)},
        {"CELT stereo 256k", 2, options(48000, 256000, OpusFixtureMode::Celt)},
        {"CELT stereo 2.5ms 128k", 2, options(48000, 128000, OpusFixtureMode::Celt, 2.5, FixtureSignal::Tones, 2051)},
        {"CELT 5.1 256k", 6, options(48000, 256000, OpusFixtureMode::Celt)},
        {"auto mono 6k", 1, options(48000, 6000, OpusFixtureMode::Auto)},
        {"auto mono 24k", 1, options(48000, 24000, OpusFixtureMode::Auto)},
        {"auto stereo 96k", 2, options(48000, 96000, OpusFixtureMode::Auto)},
        {"auto stereo 96k noise", 2, options(48000, 96000, OpusFixtureMode::Auto, 20.0, FixtureSignal::Noise)},
        {"auto stereo 128k loud", 2, options(48000, 128000, OpusFixtureMode::Auto, 20.0, FixtureSignal::Loud)},
        {"auto 5.1 192k", 6, options(48000, 192000, OpusFixtureMode::Auto)},
    };
    const std::vector<int> prerollsMs = {0, 80, 120, 200, 300, 400, 600, 800, 1000, 1245};

    QTemporaryDir dir;
    std::printf("%-26s", "setting \\ pre-roll (ms)");
    for (int p : prerollsMs)
        std::printf(" %13d", p);
    std::printf("   identical from\n");
    for (const Setting &setting : settings) {
        const QString source = dir.filePath(QStringLiteral("source.opus"));
        OpusFixtureInfo info;
        QString error;
        if (!writeOpusFixture(source, setting.channels, seconds, setting.options, &info, &error)) {
            std::fprintf(stderr, "%s: %s\n", setting.name, qPrintable(error));
            return 1;
        }
        std::vector<OggPacketInfo> all;
        readOggPackets(source, &all, &error);
        const std::vector<OggPacketInfo> packets = oggStreamPackets(all, info.channels ? all.front().serialNumber : 0);
        int channels = 0;
        const std::vector<qint16> whole = decodeWithOpusfile16(source, &channels, &error);
        const qint64 length = 48000 * 1234 / 1000 + 7;
        std::printf("%-26s", setting.name);
        std::optional<int> identicalFrom;
        for (int p : prerollsMs) {
            double first20 = std::numeric_limits<double>::infinity();
            double overall = first20;
            for (int k = 0; k < starts; ++k) {
                // Starts at odd samples spread over the file, the first one within a second of its start.
                const qint64 s0 = 48000 * 3 / 4 + k * (info.frames - 48000 * 3 - length) / std::max(1, starts - 1) + 17 * k + 3;
                const qint64 s1 = s0 + length;
                const QString out = dir.filePath(QStringLiteral("excerpt.opus"));
                writeWholeFile(out, excerpt(packets, s0, s1, qint64(p) * 48));
                int outChannels = 0;
                const std::vector<qint16> part = decodeWithOpusfile16(out, &outChannels, &error);
                if (qint64(part.size()) != length * channels) {
                    std::fprintf(stderr, "\n%s: excerpt of %lld samples instead of %lld (%s)\n", setting.name,
                                 qlonglong(part.size() / std::max(1, channels)), qlonglong(length), qPrintable(error));
                    return 1;
                }
                const std::vector<qint16> reference(whole.begin() + s0 * channels, whole.begin() + s1 * channels);
                first20 = std::min(first20, snrDb(reference, part, channels, 0, 960));
                overall = std::min(overall, snrDb(reference, part, channels, 0, length));
            }
            if (std::isinf(overall))
                std::printf(" %13s", "=");
            else
                std::printf(" %6.1f/%6.1f", first20, overall);
            if (std::isinf(overall) && !identicalFrom)
                identicalFrom = p;
            else if (!std::isinf(overall))
                identicalFrom.reset();
        }
        if (identicalFrom)
            std::printf("   %d ms\n", *identicalFrom);
        else
            std::printf("   never\n");
    }
    std::printf("(first 20 ms / whole excerpt, lowest signal-to-noise ratio in dB over %d starts; = identical)\n", starts);
    return 0;
}
