// quorvane-e2e-check-excerpt INPUT EXCERPT START END: exit 0 when EXCERPT decodes (libvorbisfile) to
// exactly the frames [floor(START * rate / 10^7), floor(END * rate / 10^7)) of INPUT, bit for bit.
// START and END are in 100-ns units, as the program's marks are.
#include "fixtures/VorbisFixture.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

// Decodes both files completely into interleaved samples, converts the two times to frame numbers,
// and compares the excerpt with that stretch of the input. The checks run from arguments to
// decoding, format, range and length, and the sample loop relies on all of them. Exit code 2 means
// wrong arguments, 1 a failed check, with the reason on stderr.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool okStart = false, okEnd = false;
    // Five arguments include the program name. With any other count the flags stay false, which
    // leads to the usage text.
    const qint64 start = args.size() == 5 ? args.at(3).toLongLong(&okStart) : 0;
    const qint64 end = args.size() == 5 ? args.at(4).toLongLong(&okEnd) : 0;
    if (!okStart || !okEnd || start < 0 || end <= start) {
        std::fputs("usage: quorvane-e2e-check-excerpt INPUT EXCERPT START END  (100-ns units, START < END)\n", stderr);
        return 2;
    }
    int rate = 0, channels = 0, excerptRate = 0, excerptChannels = 0;
    QString error;
    const std::vector<float> input = decodeWithVorbisfile(args.at(1), &rate, &channels, &error);
    // Returning here also keeps the divisions by channels below from running on a file that gave
    // no samples.
    if (input.empty()) {
        std::fprintf(stderr, "input does not decode: %s\n", qPrintable(error));
        return 1;
    }
    const std::vector<float> excerpt = decodeWithVorbisfile(args.at(2), &excerptRate, &excerptChannels, &error);
    if (excerpt.empty()) {
        std::fprintf(stderr, "excerpt does not decode: %s\n", qPrintable(error));
        return 1;
    }
    if (excerptRate != rate || excerptChannels != channels) {
        std::fprintf(stderr, "excerpt is %d Hz x %d, input %d Hz x %d\n", excerptRate, excerptChannels, rate, channels);
        return 1;
    }
    // Whole frames: both factors are far below 2^63 / 10^7 for any real length and rate.
    const qint64 first = start * rate / 10000000;
    // Division of non-negative integers rounds down: at 44100 Hz, 15,000,000 gives frame 66150.
    // Marks closer than one frame can give first equal to last, and the length check then fails.
    const qint64 last = end * rate / 10000000;
    const qint64 inputFrames = qint64(input.size()) / channels;
    const qint64 excerptFrames = qint64(excerpt.size()) / channels;
    std::printf("input %lld frames at %d Hz x %d; marked frames [%lld, %lld): %lld; excerpt %lld frames\n",
                static_cast<long long>(inputFrames), rate, channels, static_cast<long long>(first),
                static_cast<long long>(last), static_cast<long long>(last - first),
                static_cast<long long>(excerptFrames));
    // Together with the length check this keeps the loop's index inside the input.
    if (last > inputFrames) {
        std::fputs("the marked range ends after the input\n", stderr);
        return 1;
    }
    if (excerptFrames != last - first) {
        std::fputs("the excerpt's length differs from the marked range\n", stderr);
        return 1;
    }
    // The index counts samples, not frames. In stereo with first at 100, i = 5 compares excerpt
    // sample 5 with input sample 205, and a difference is reported as frame 2, channel 1.
    for (qint64 i = 0; i < qint64(excerpt.size()); ++i) {
        if (excerpt[size_t(i)] != input[size_t(first * channels + i)]) {
            std::fprintf(stderr, "first differing sample: excerpt frame %lld, channel %lld\n",
                         static_cast<long long>(i / channels), static_cast<long long>(i % channels));
            return 1;
        }
    }
    std::puts("the excerpt holds exactly the marked range");
    return 0;
}
