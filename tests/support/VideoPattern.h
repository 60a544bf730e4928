#pragma once

// Video test media whose every picture tells its own frame number: six vertical stripes, the frame number's
// bits from the left (bit 0 first), light for 1 and dark grey for 0 (never black, so that the picture stands out
// from black bars around it). Lossy coding keeps dark and light apart, so the number is read back from a
// decoded picture, a widget's grab included. Made at test time with ffmpeg
// (Theora in Ogg), and ogmmerge for Ogg Media (MPEG-4 part 2 from an AVI). QtCore only.

#include <QFile>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>

namespace VideoPattern {

constexpr int Bits = 6; // frame numbers 0 .. 63

enum class Container { Theora, Ogm };

struct Options {
    Container container = Container::Theora;
    int width = 192, height = 144;
    int fps = 10;
    int seconds = 5;
    int keyInterval = 30;   // a key frame every keyInterval frames, so that most seeks land between two
    QSize sampleAspect{1, 1}; // the pixel aspect written into the stream (Theora)
    bool withSound = false; // a 440 Hz tone beside the picture (Theora: Vorbis)
};

inline bool runTool(const QString &tool, const QStringList &args, QString *error)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) {
        *error = tool + QStringLiteral(" is not installed");
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

inline bool write(const QString &path, const Options &opt, QString *error)
{
    const QString pattern = QStringLiteral("color=c=black:s=%1x%2:r=%3:d=%4,format=yuv420p,"
                                           "geq=lum='64+171*mod(floor(N/pow(2\\,floor(%5*X/W)))\\,2)':cb=128:cr=128,"
                                           "setsar=%6/%7")
                                .arg(opt.width)
                                .arg(opt.height)
                                .arg(opt.fps)
                                .arg(opt.seconds)
                                .arg(Bits)
                                .arg(opt.sampleAspect.width())
                                .arg(opt.sampleAspect.height());
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), pattern};
    if (opt.withSound)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(opt.seconds);
    args << QStringLiteral("-g") << QString::number(opt.keyInterval) << QStringLiteral("-fflags")
         << QStringLiteral("+bitexact") << QStringLiteral("-flags:v") << QStringLiteral("+bitexact");
    if (opt.container == Container::Theora) {
        args << QStringLiteral("-c:v") << QStringLiteral("libtheora") << QStringLiteral("-q:v") << QStringLiteral("7");
        if (opt.withSound)
            args << QStringLiteral("-c:a") << QStringLiteral("libvorbis");
        args << path;
        return runTool(QStringLiteral("ffmpeg"), args, error);
    }
    const QString avi = path + QStringLiteral(".avi");
    args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-vtag") << QStringLiteral("XVID")
         << QStringLiteral("-q:v") << QStringLiteral("2");
    if (opt.withSound)
        args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
    args << avi;
    const bool made = runTool(QStringLiteral("ffmpeg"), args, error)
        && runTool(QStringLiteral("ogmmerge"), {QStringLiteral("-o"), path, avi}, error);
    QFile::remove(avi);
    return made;
}

// The frame number of a picture, given its luminance (0 .. 255) at a point (x, y in 0 .. 1 of the picture's
// width and height); -1 when a stripe is neither clearly light nor clearly dark.
inline int read(const std::function<int(double x, double y)> &luminance)
{
    int number = 0;
    for (int bit = 0; bit < Bits; ++bit) {
        int light = 0;
        int dark = 0;
        for (const double y : {0.25, 0.5, 0.75}) {
            const int value = luminance((bit + 0.5) / Bits, y);
            light += value > 170;
            dark += value < 85;
        }
        if (light == 3)
            number |= 1 << bit;
        else if (dark != 3)
            return -1;
    }
    return number;
}

} // namespace VideoPattern
