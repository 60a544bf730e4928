#include "cut/filters/FileWriter.h"

#include "core/FileNames.h"
#include "core/Texts.h"
#include "cut/graph/QueueThread.h"
#include "cut/graph/SparePool.h"

#include <ogg/ogg.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::size_t BufferBytes = 1024 * 1024;
// How long a wait on a device, FIFO or pipe lasts before the writer looks whether the graph is stopping.
constexpr int WaitSliceMs = 50;
constexpr int TemporaryAttempts = 100;
// Full buffers waiting for the writing thread: the memory stays at a few MB.
constexpr std::size_t QueuedBuffers = 3;
// The write-back of a regular file's bytes is started every this many bytes.
constexpr off_t WriteBackBytes = 8 * 1024 * 1024;

HResult systemError(int error)
{
    return hresultFromErrno(error);
}

QString randomSuffix()
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))]);
    return suffix;
}

// A write into a pipe whose reader has gone must fail with EPIPE, not end the program: SIGPIPE is held back
// on this thread for the write, and the one it raised is taken.
ssize_t writeWithoutSigpipe(int fd, const unsigned char *data, std::size_t size)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t n = ::write(fd, data, size);
    const int error = errno;
    if (n < 0 && error == EPIPE && !sigismember(&previous, SIGPIPE)) {
        const timespec now{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &now) == -1 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return n;
}

void syncFolder(const QString &path)
{
    const QByteArray folder = fileNameBytes(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The rename is done; a folder that cannot be synced (some file systems) does not undo it.
    ::fsync(fd);
    ::close(fd);
}
} // namespace

// A regular file's writes on a thread of their own: full buffers are handed over (a few at most wait) and
// the graph goes on while the system copies them. The write-back of what is written is started on the way,
// so that the sync at the end has little left to wait for.
class FileWriter::WriteThread {
public:
    WriteThread(int fd, std::stop_token stop)
        : m_fd(fd)
        , m_writer(QueuedBuffers, std::move(stop), [this](std::vector<unsigned char> &buffer) { return writeOut(buffer); })
    {
    }

    // Hands `buffer` over; it comes back empty. E_ABORT on a stop, or the failure of an earlier write.
    HResult write(std::vector<unsigned char> &buffer)
    {
        std::vector<unsigned char> empty = m_spare.take();
        empty.reserve(BufferBytes);
        const bool queued = m_writer.push(std::move(buffer));
        buffer = std::move(empty);
        if (queued)
            return S_OK;
        return m_writer.abandon();
    }

    // Waits until everything handed over is written: S_OK, E_ABORT on a stop, or the failure of a write.
    HResult finish() { return m_writer.finish(); }

private:
    // On the writing thread; the buffer goes back to the spares.
    HResult writeOut(std::vector<unsigned char> &buffer)
    {
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t n = ::write(m_fd, buffer.data() + done, buffer.size() - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return systemError(errno);
            }
            done += std::size_t(n);
        }
        m_written += off_t(done);
        if (m_written - m_writtenBack >= WriteBackBytes) {
            // Only a start: the sync at the end still waits for all of it.
            ::sync_file_range(m_fd, m_writtenBack, m_written - m_writtenBack, SYNC_FILE_RANGE_WRITE);
            m_writtenBack = m_written;
        }
        buffer.clear();
        m_spare.give(std::move(buffer));
        return S_OK;
    }

    const int m_fd;
    off_t m_written = 0;
    off_t m_writtenBack = 0;
    SparePool<std::vector<unsigned char>> m_spare;
    QueueThread<std::vector<unsigned char>> m_writer; // last: it starts once the rest is there
};

class FileWriter::InputPin final : public BasePin, public IMemInputPin {
public:
    explicit InputPin(FileWriter *filter)
        : BasePin(filter, PINDIR_INPUT, QStringLiteral("Input"))
        , m_filter(filter)
    {
    }
    HResult Receive(const MediaSample &sample) override { return m_filter->write(sample.data, sample.size); }
    HResult EndOfStream() override { return m_filter->finish(); }

protected:
    HResult checkConnection(const std::shared_ptr<IPin> &, const AM_MEDIA_TYPE &mt) override
    {
        return mt.majortype == MajorType::Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

private:
    FileWriter *m_filter;
};

FileWriter::FileWriter()
{
    addPin(std::make_shared<InputPin>(this));
}

FileWriter::~FileWriter()
{
    discard();
}

HResult FileWriter::SetFileName(const QString &fileName, const AM_MEDIA_TYPE *)
{
    if (fileName.isEmpty())
        return fail(E_INVALIDARG, messageForHResult(E_INVALIDARG));
    setFailureFile(fileName);
    // A directory or a block device is refused now, before anything runs.
    if (outputTarget(fileName).kind == OutputTarget::Kind::Refused)
        return fail(E_FAIL, Texts::cannotReplaceOutput());
    m_fileName = fileName;
    return S_OK;
}

HResult FileWriter::GetCurFile(QString *fileName)
{
    if (!fileName)
        return E_POINTER;
    *fileName = m_fileName;
    return S_OK;
}

HResult FileWriter::Pause()
{
    discard();
    if (m_fileName.isEmpty())
        return fail(E_INVALIDARG, messageForHResult(E_INVALIDARG));
    m_buffer.clear();
    m_buffer.reserve(BufferBytes);
    if (m_serials.empty())
        m_rewriter.reset();
    else
        m_rewriter.emplace(m_serials);
    // A later link of a chain goes on with the output the link before left open.
    if (m_chain && m_chain->m_open) {
        m_out = std::move(*m_chain->m_open);
        m_chain->m_open.reset();
        m_writing = true;
        return S_OK;
    }
    // Looked at again now: the output may have changed since it was named.
    m_out.target = outputTarget(m_fileName);
    HResult hr = S_OK;
    switch (m_out.target.kind) {
    case OutputTarget::Kind::Refused:
        return fail(E_FAIL, Texts::cannotReplaceOutput());
    case OutputTarget::Kind::Create:
    case OutputTarget::Kind::Replace:
        hr = createTemporary();
        break;
    case OutputTarget::Kind::WriteInto:
        hr = openInPlace(false);
        break;
    case OutputTarget::Kind::StandardOutput: {
        m_out.fd = STDOUT_FILENO;
        m_out.ownsFd = false;
        struct stat st {};
        m_out.regular = ::fstat(m_out.fd, &st) == 0 && S_ISREG(st.st_mode);
        m_out.blocking = true;
        break;
    }
    }
    if (hr.failed())
        return hr;
    m_writing = true;
    return S_OK;
}

HResult FileWriter::createTemporary()
{
    for (int attempt = 0; attempt < TemporaryAttempts; ++attempt) {
        const QString name = temporaryFileName(m_out.target.path, randomSuffix());
        // 0666 as for any new file: the umask (and a folder's default ACL) make its permissions.
        const int fd = ::open(fileNameBytes(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_out.fd = fd;
            m_out.ownsFd = true;
            m_out.regular = true;
            m_out.blocking = false;
            m_out.temporary = name;
            return S_OK;
        }
        if (errno != EEXIST) {
            const HResult hr = systemError(errno);
            return fail(hr, messageForHResult(hr));
        }
    }
    const HResult hr = systemError(EEXIST);
    return fail(hr, messageForHResult(hr));
}

// Opens a device or FIFO for writing without blocking. A FIFO without a reader is no failure: with `wait`
// the writer waits for one, slice by slice, until the graph stops; without, it tries again when data comes.
HResult FileWriter::openInPlace(bool wait)
{
    const QByteArray path = fileNameBytes(m_out.target.path);
    for (;;) {
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode))) {
                ::close(fd);
                return fail(E_FAIL, Texts::cannotReplaceOutput());
            }
            m_out.regular = S_ISREG(st.st_mode);
            // A regular file reached in place has no name to be replaced under: it is rewritten.
            if (m_out.regular && ::ftruncate(fd, 0) != 0) {
                const HResult hr = systemError(errno);
                ::close(fd);
                return fail(hr, messageForHResult(hr));
            }
            m_out.fd = fd;
            m_out.ownsFd = true;
            m_out.blocking = false;
            m_out.waitingForReader = false;
            return S_OK;
        }
        if (errno == EINTR)
            continue;
        if (errno != ENXIO) {
            const HResult hr = systemError(errno);
            return fail(hr, messageForHResult(hr));
        }
        m_out.waitingForReader = true;
        if (!wait)
            return S_OK;
        if (stopRequested())
            return E_ABORT;
        std::this_thread::sleep_for(std::chrono::milliseconds(WaitSliceMs));
    }
}

HResult FileWriter::Stop()
{
    // A stopped cut is no excerpt: its temporary file goes, and an older output stays as it was.
    discard();
    return S_OK;
}

HResult FileWriter::SetChainLink(const std::shared_ptr<ChainedOutput> &chain, bool last)
{
    m_chain = chain;
    m_lastLink = last || !chain;
    return S_OK;
}

HResult FileWriter::SetSerialNumbers(const std::map<int, int> &serials)
{
    m_serials = serials;
    return S_OK;
}

HResult FileWriter::write(const unsigned char *data, std::size_t size)
{
    if (!m_writing)
        return VFW_E_WRONG_STATE;
    if (m_rewriter) {
        m_rewritten.clear();
        m_rewriter->take(data, size, m_rewritten);
        return m_rewritten.empty() ? S_OK : append(m_rewritten.data(), m_rewritten.size());
    }
    return append(data, size);
}

HResult FileWriter::append(const unsigned char *data, std::size_t size)
{
    if (m_buffer.size() + size > BufferBytes) {
        if (HResult hr = flushBuffer(false); hr.failed())
            return hr;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
    if (m_buffer.size() >= BufferBytes)
        return flushBuffer(false);
    return S_OK;
}

HResult FileWriter::flushBuffer(bool last)
{
    if (m_buffer.empty())
        return S_OK;
    if (m_out.waitingForReader) {
        if (const HResult hr = openInPlace(true); hr.failed())
            return hr == E_ABORT ? hr : failWrite(hr, ErrorText());
    }
    if (!m_out.regular) {
        const HResult hr = writeStream(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        return hr;
    }
    // An excerpt that fits one buffer is written here and now; a longer one on the writing thread.
    if (m_thread || !last) {
        if (!m_thread)
            m_thread = std::make_unique<WriteThread>(m_out.fd, stopToken());
        const HResult hr = m_thread->write(m_buffer);
        return hr.failed() && hr != E_ABORT ? failWrite(hr) : hr;
    }
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_out.fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failWrite(systemError(errno));
        }
        done += std::size_t(n);
    }
    m_buffer.clear();
    return S_OK;
}

// Into a device, FIFO or pipe: waits for room in slices, so that a stop is seen however full the pipe is.
HResult FileWriter::writeStream(const unsigned char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        pollfd ready{m_out.fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, WaitSliceMs);
        if (polled < 0 && errno != EINTR)
            return failWrite(systemError(errno));
        if (stopRequested())
            return E_ABORT;
        if (polled <= 0)
            continue;
        // A descriptor that may block takes no more than the pipe promises to hold once it is writable.
        const std::size_t chunk = m_out.blocking ? std::min<std::size_t>(size - done, PIPE_BUF) : size - done;
        const ssize_t n = writeWithoutSigpipe(m_out.fd, data + done, chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return failWrite(systemError(errno));
        }
        done += std::size_t(n);
    }
    return S_OK;
}

HResult FileWriter::finish()
{
    if (!m_writing)
        return VFW_E_WRONG_STATE;
    if (m_out.waitingForReader && m_buffer.empty()) {
        if (const HResult hr = openInPlace(true); hr.failed())
            return hr == E_ABORT ? hr : failWrite(hr, ErrorText());
    }
    if (m_rewriter && m_rewriter->pending())
        return failWrite(E_FAIL, Texts::inputDamaged());
    if (const HResult hr = flushBuffer(true); hr.failed())
        return hr;
    // Every byte of the link is written before the output is completed or handed to the next link.
    if (m_thread) {
        const HResult hr = m_thread->finish();
        m_thread.reset();
        if (hr.failed())
            return hr == E_ABORT ? hr : failWrite(hr);
    }
    if (!m_lastLink) {
        // The link is written; the next one goes on with the open output.
        m_chain->m_open = std::move(m_out);
        m_out = WriterOutput();
    } else if (const HResult hr = complete(); hr.failed()) {
        return hr;
    }
    m_writing = false;
    if (graph())
        graph()->Notify(EC_COMPLETE, 0, 0);
    return S_OK;
}

// Makes the written excerpt the output: synced, closed and, from a temporary file, renamed over it.
HResult FileWriter::complete()
{
    if (m_out.regular && ::fsync(m_out.fd) != 0)
        return failWrite(systemError(errno));
    if (m_out.ownsFd) {
        const int fd = m_out.fd;
        m_out.fd = -1;
        m_out.ownsFd = false;
        if (::close(fd) != 0)
            return failWrite(systemError(errno));
    } else {
        m_out.fd = -1;
    }
    if (m_out.temporary.isEmpty())
        return S_OK;
    // Only a regular file is renamed over: whatever took the output's place meanwhile stays as it is.
    const QByteArray target = fileNameBytes(m_out.target.path);
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return failWrite(E_FAIL, Texts::cannotReplaceOutput());
    if (::rename(fileNameBytes(m_out.temporary).constData(), target.constData()) != 0)
        return failWrite(systemError(errno));
    m_out.temporary.clear();
    syncFolder(m_out.target.path);
    return S_OK;
}

HResult FileWriter::failWrite(HResult hr, const QString &message)
{
    discard();
    return failStreaming(hr, message.isEmpty() ? messageForHResult(hr) : message);
}

void FileWriter::discard()
{
    m_writing = false;
    // The writing thread ends before its descriptor is closed.
    m_thread.reset();
    m_buffer.clear();
    m_rewritten.clear();
    m_out.discard();
}

void WriterOutput::discard()
{
    waitingForReader = false;
    if (fd >= 0 && ownsFd)
        ::close(fd);
    fd = -1;
    ownsFd = false;
    if (!temporary.isEmpty()) {
        ::unlink(fileNameBytes(temporary).constData());
        temporary.clear();
    }
}

ChainedOutput::~ChainedOutput()
{
    discard();
}

void ChainedOutput::discard()
{
    if (m_open)
        m_open->discard();
    m_open.reset();
}

void PageSerialRewriter::take(const unsigned char *data, std::size_t size, std::vector<unsigned char> &out)
{
    constexpr std::size_t HeaderBytes = 27;
    // The page's length as far as its header tells it so far: the fixed header, the lacing values, the body.
    const auto need = [this] {
        if (m_page.size() < HeaderBytes)
            return HeaderBytes;
        std::size_t n = HeaderBytes + m_page[26];
        if (m_page.size() < n)
            return n;
        for (std::size_t i = 0; i < m_page[26]; ++i)
            n += m_page[HeaderBytes + i];
        return n;
    };
    for (;;) {
        const std::size_t n = need();
        if (m_page.size() == n) {
            const std::size_t headerLength = HeaderBytes + m_page[26];
            ogg_page page{m_page.data(), long(headerLength), m_page.data() + headerLength, long(n - headerLength)};
            if (const auto it = m_serials.find(ogg_page_serialno(&page)); it != m_serials.end()) {
                const auto serial = std::uint32_t(it->second);
                for (std::size_t b = 0; b < 4; ++b)
                    m_page[14 + b] = static_cast<unsigned char>(serial >> (8 * b));
                ogg_page_checksum_set(&page);
            }
            out.insert(out.end(), m_page.begin(), m_page.end());
            m_page.clear();
            continue;
        }
        if (size == 0)
            return;
        const std::size_t taken = std::min(size, n - m_page.size());
        m_page.insert(m_page.end(), data, data + taken);
        data += taken;
        size -= taken;
    }
}

bool FileWriter::stopRequested() const
{
    return graph() && graph()->StopRequested();
}
