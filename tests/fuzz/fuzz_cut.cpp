// libFuzzer target over the cut graph: arbitrary bytes as the input file, a range taken from its last bytes
// (FuzzCutInput.h). Every run must end, within a bound, with an error or with a complete excerpt whose framing is
// sound; the sanitizers catch the rest.

#include "cut/CutJob.h"
#include "FuzzCutInput.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// In milliseconds, and given to takeEvent as the longest wait for a run's final event. A cut that
// reports nothing within 20 s counts as a hang and aborts the fuzzer.
constexpr long RunBoundMs = 20'000;

// Aborts instead of returning an error, so callers use the descriptor without a check. The name is
// only a label: two calls with the same name still give two separate files.
int memoryFile(const char *name)
{
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    return fd;
}

// Gives an unnamed memory file a path that CutJob can take like that of any file. The path works
// only inside this process and while the descriptor is open.
QString fdPath(int fd)
{
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    // Emptied first because the file is reused: a 100-byte input after a 300-byte one would
    // otherwise keep 200 bytes of the old one at its end.
    if (::ftruncate(fd, 0) != 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from what is done. The
        // explicit offset leaves the descriptor's own position out of it.
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, std::size_t(bytes.size() - done), done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0)
            return bytes;
        bytes.append(buffer, n);
        at += n;
    }
}

// The abort is what makes libFuzzer count the run as a crash and save its input.
[[noreturn]] void fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "fuzz-cut: %s %s\n", what, detail.toLocal8Bit().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Made once per process and shared by all runs, which is why both files are emptied before
    // each cut.
    static const int inputFd = memoryFile("fuzz-cut-input");
    static const int outputFd = memoryFile("fuzz-cut-output");

    const FuzzCutCase cutCase = fuzzCutCase(data, size);
    if (!writeAll(inputFd, cutCase.file) || ::ftruncate(outputFd, 0) != 0)
        fail("cannot write the memory files");

    CutJob job(fdPath(inputFd), fdPath(outputFd), cutCase.start, cutCase.end);
    static const bool verbose = qEnvironmentVariableIsSet("QUORVANE_FUZZ_VERBOSE");
    if (!job.build()) {
        if (verbose)
            std::fprintf(stderr, "fuzz-cut: not built: %s\n", job.failureMessage().toLocal8Bit().constData());
        // Refusing a damaged input is a valid result, but only with a message that says why.
        if (job.failureMessage().isEmpty())
            fail("a build failure without a message");
        return 0;
    }
    if (!job.run(nullptr)) {
        if (job.failureMessage().isEmpty())
            fail("a failed run without a message");
        return 0;
    }
    const CutJob::Event end = job.takeEvent(RunBoundMs);
    if (end == CutJob::Event::None)
        fail("the cut did not end");
    if (verbose)
        std::fprintf(stderr, "fuzz-cut: %lld..%lld event %d %s\n", static_cast<long long>(cutCase.start),
                     static_cast<long long>(cutCase.end), static_cast<int>(end),
                     job.failureMessage().toLocal8Bit().constData());
    if (end == CutJob::Event::Failed && job.failureMessage().isEmpty())
        fail("an error without a message");
    // Stopped before the queue is checked again, so an event queued while stopping is caught too.
    job.stop();
    if (end == CutJob::Event::Complete) {
        // After the end, nothing else may be queued: one run ends once.
        if (const CutJob::Event next = job.takeEvent(0); next != CutJob::Event::None)
            fail("a second event after the end, of kind", QString::number(static_cast<int>(next)));
        const QString problem = checkExcerptFraming(readAll(outputFd));
        if (!problem.isEmpty())
            fail("a complete excerpt with bad framing:", problem);
    }
    return 0;
}
