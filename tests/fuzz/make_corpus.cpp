// fuzz-cut-corpus DIR OGM_DIR: writes the fuzzer's seed corpus into DIR: small generated Vorbis files (plain,
// pages split inside packets, small pages, a live-capture start, a first packet over several pages, a chained
// pair, two streams whose second ends early), damaged variants (pages missing, a capture joined inside a
// packet, a bad checksum), chains of Vorbis and Opus links (and one whose links share a serial), the Ogg
// Media samples of OGM_DIR whole and cut short, each followed by the range bytes of a few cut ranges.

#include "cut/GroupFiles.h"
#include "fixtures/CodecVariants.h"
#include "fixtures/DamagedOgg.h"
#include "fixtures/VorbisFixture.h"
#include "FuzzCutInput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

// Each sample twice: as it is, and with checksum repair so that mutations inside pages reach the parsers.
bool writeSeed(const QDir &dir, const QString &name, const QByteArray &file, std::uint32_t start, std::uint32_t length)
{
    bool ok = true;
    for (const bool fix : {false, true}) {
        QFile out(dir.filePath(QStringLiteral("%1-%2-%3%4").arg(name).arg(start).arg(length).arg(QLatin1String(fix ? "-crc" : ""))));
        ok = out.open(QIODevice::WriteOnly) && out.write(file + fuzzRangeBytes(start, length, fix)) >= 0 && ok;
    }
    return ok;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz-cut-corpus DIR OGM_DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const QDir ogmDir(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(dir.path()))
        return 1;
    QTemporaryDir temp;

    struct Generated {
        const char *name;
        int rate;
        int channels;
        double seconds;
        VorbisFixtureOptions options;
    };
    VorbisFixtureOptions plain;
    VorbisFixtureOptions spanning;
    spanning.pageFillBytes = 700;
    VorbisFixtureOptions smallPages;
    smallPages.packetsPerPage = 3;
    VorbisFixtureOptions live;
    live.granuleOffset = 123456;
    VorbisFixtureOptions second;
    second.serialNumber = 0x2222;
    VorbisFixtureOptions firstOverPages; // the first audio packet over several small pages
    firstOverPages.quality = 1.0f;
    firstOverPages.pageFillBytes = 500;
    VorbisFixtureOptions liveOverPages; // a live capture whose packets span pages
    liveOverPages.quality = 1.0f;
    liveOverPages.pageFillBytes = 300;
    liveOverPages.granuleOffset = 1000000;
    const Generated generated[] = {
        {"vorbis-8k-mono", 8000, 1, 1.5, plain},
        {"vorbis-44k-stereo", 44100, 2, 1.0, plain},
        {"vorbis-spanning-pages", 11025, 1, 1.2, spanning},
        {"vorbis-small-pages", 8000, 2, 1.0, smallPages},
        {"vorbis-live-start", 22050, 1, 1.0, live},
        {"vorbis-second-serial", 8000, 1, 0.6, second},
        {"vorbis-96k-first-packet-over-pages", 96000, 6, 0.3, firstOverPages},
        {"vorbis-live-over-pages", 22050, 1, 1.0, liveOverPages},
    };
    std::map<QString, QString> paths;
    QByteArray chained;
    for (const Generated &g : generated) {
        const QString path = temp.filePath(QLatin1String(g.name));
        QString error;
        if (!writeVorbisFixture(path, g.rate, g.channels, g.seconds, g.options, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const QByteArray bytes = readFile(path);
        const QString name = QLatin1String(g.name);
        paths[name] = path;
        writeSeed(dir, name, bytes, 0, 5'000'000);
        writeSeed(dir, name, bytes, 2'345'678, 3'000'001);
        writeSeed(dir, name, bytes, 1'000, 90'000'000);
        if (name == QLatin1String("vorbis-8k-mono") || name == QLatin1String("vorbis-second-serial"))
            chained += bytes;
    }
    writeSeed(dir, QStringLiteral("vorbis-chained"), chained, 10'000'000, 6'000'000);

    // The damage the cut must refuse or cut around: pages missing (with a hole in the page numbers, or
    // renumbered), a capture that joined inside a packet; and two streams, the second ending early.
    struct Damaged {
        const char *base;
        const char *kind;
    };
    for (const Damaged &d : {Damaged{"vorbis-small-pages", "missing-pages"}, Damaged{"vorbis-small-pages", "missing-pages-renumbered"},
                             Damaged{"vorbis-live-over-pages", "joined-mid-packet"}, Damaged{"vorbis-small-pages", "bad-crc"}}) {
        const QString path = temp.filePath(QStringLiteral("%1-%2").arg(QLatin1String(d.base), QLatin1String(d.kind)));
        QString error;
        if (!writeDamagedOgg(paths[QLatin1String(d.base)], QLatin1String(d.kind), path, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const QByteArray bytes = readFile(path);
        const QString name = QStringLiteral("%1-%2").arg(QLatin1String(d.base), QLatin1String(d.kind));
        writeSeed(dir, name, bytes, 0, 9'000'000);
        writeSeed(dir, name, bytes, 4'000'000, 3'000'000);
        writeSeed(dir, name, bytes, 6'500'000, 1'000'000);
    }
    const QString grouped = temp.filePath(QStringLiteral("vorbis-two-streams-second-short"));
    if (!groupFiles(paths[QStringLiteral("vorbis-44k-stereo")], paths[QStringLiteral("vorbis-second-serial")], grouped))
        return 1;
    const QByteArray two = readFile(grouped);
    writeSeed(dir, QStringLiteral("vorbis-two-streams-second-short"), two, 7'000'000, 2'000'000);
    writeSeed(dir, QStringLiteral("vorbis-two-streams-second-short"), two, 1'000'000, 8'000'000);

    // Cut within the first link, across the links, and in the second to the end; the reused serial is refused.
    const struct {
        const char *name;
        ChainKind kind;
    } chains[] = {{"chain-vorbis-vorbis", ChainKind::VorbisVorbis}, {"chain-opus-opus", ChainKind::OpusOpus},
                  {"chain-vorbis-opus", ChainKind::VorbisOpus}, {"chain-reused-serial", ChainKind::ReusedSerial}};
    for (const auto &c : chains) {
        const QString path = temp.filePath(QLatin1String(c.name));
        QString error;
        if (!writeChainedFixture(path, c.kind, {0.8, 0.6}, nullptr, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const QByteArray bytes = readFile(path);
        writeSeed(dir, QLatin1String(c.name), bytes, 2'000'000, 4'000'000);
        writeSeed(dir, QLatin1String(c.name), bytes, 6'000'000, 5'000'000);
        writeSeed(dir, QLatin1String(c.name), bytes, 9'000'000, 90'000'000);
    }

    const QStringList samples = ogmDir.entryList({QStringLiteral("*.ogm")}, QDir::Files, QDir::Name);
    for (const QString &sample : samples) {
        const QByteArray bytes = readFile(ogmDir.filePath(sample));
        writeSeed(dir, sample, bytes, 21'000'000, 25'000'000);
        writeSeed(dir, sample + QStringLiteral("-short"), bytes.left(40'000), 0, 10'000'000);
        writeSeed(dir, sample + QStringLiteral("-short"), bytes.left(40'000), 4'000'000, 4'000'000);
    }
    return 0;
}
