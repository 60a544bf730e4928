/*
 * Serves random-access reads of one file through a single output pin. Load opens the file and
 * refuses what cannot be read at arbitrary offsets; the pin then forwards reads and length queries
 * to the filter, which shifts them into the window if one is set. While no file is open,
 * m_openError is the answer to both. Load leaves the window as it is, so a window set earlier
 * applies to the next file too.
 */
#include "cut/filters/FileSource.h"

#include "core/FileNames.h"
#include "core/Texts.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class FileSource::OutputPin final : public BasePin, public IAsyncReader {
public:
    explicit OutputPin(FileSource *filter)
        : BasePin(filter, PINDIR_OUTPUT, QStringLiteral("Output"))
        , m_filter(filter)
    {
    }
    HResult SyncRead(std::int64_t position, std::int64_t length, unsigned char *buffer, std::int64_t *read) override
    {
        // The pin holds its filter by plain pointer, so owner() is asked before each use of it.
        if (!owner())
            return E_UNEXPECTED;
        return m_filter->read(position, length, buffer, read);
    }
    HResult Length(std::int64_t *total, std::int64_t *available) override
    {
        if (!owner())
            return E_UNEXPECTED;
        const HResult hr = m_filter->length(total);
        if (available && total)
            *available = *total;
        return hr;
    }

protected:
    HResult proposedMediaType(AM_MEDIA_TYPE *mt) override
    {
        mt->majortype = MajorType::Stream;
        return S_OK;
    }

private:
    FileSource *m_filter;
};

FileSource::FileSource()
{
    addPin(std::make_shared<OutputPin>(this));
}

FileSource::~FileSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

HResult FileSource::Load(const QString &fileName, const AM_MEDIA_TYPE *)
{
    // The old file is closed before the new one is tried: after a failed load nothing is open, and
    // reads return the new error.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_fileName = fileName;
    setFailureFile(fileName);
    const QByteArray path = fileNameBytes(fileName);
    // Without O_NONBLOCK, opening a FIFO waits for a writer; it is refused below, reads block again.
    m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd >= 0)
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    if (m_fd < 0) {
        m_openError = hresultFromErrno(errno);
        return fail(m_openError, messageForHResult(m_openError));
    }
    struct stat st {};
    // Opening a directory for reading succeeds, so it has to be caught here. If fstat fails, the
    // zeroed st matches no file type and the next test refuses the file.
    if (::fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        m_openError = hresultFromErrno(EISDIR);
        return fail(m_openError, messageForHResult(m_openError));
    }
    // The cut reads at random offsets: a pipe, a socket or a terminal cannot give that.
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        m_openError = hresultFromErrno(ESPIPE);
        return fail(m_openError, Texts::inputNotSeekable(fileName));
    }
    m_openError = S_OK;
    return S_OK;
}

HResult FileSource::GetCurFile(QString *fileName)
{
    if (!fileName)
        return E_POINTER;
    *fileName = m_fileName;
    return S_OK;
}

HResult FileSource::SetWindow(std::int64_t begin, std::int64_t end)
{
    // An empty window, with begin equal to end, is allowed.
    if (begin < 0 || end < begin)
        return E_INVALIDARG;
    m_windowBegin = begin;
    m_windowEnd = end;
    return S_OK;
}

HResult FileSource::read(std::int64_t position, std::int64_t length, unsigned char *buffer, std::int64_t *read)
{
    if (m_fd < 0)
        return m_openError;
    if (position < 0)
        return E_INVALIDARG;
    // The length asked for is kept, so that a read shortened by the window is reported as short.
    // With a window from 1000 to 1500, 200 bytes at position 400 become 100 bytes from file offset
    // 1400, and the result is S_FALSE. From position 500 on nothing is read.
    const std::int64_t asked = length;
    if (m_windowEnd)
        length = std::clamp<std::int64_t>(*m_windowEnd - m_windowBegin - position, 0, length);
    position += m_windowBegin;
    std::int64_t done = 0;
    while (done < length) {
        // pread may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
        // until the request is filled or the file ends. It takes its own offset and leaves the
        // descriptor's position alone.
        const ssize_t n = ::pread(m_fd, buffer + done, std::size_t(length - done), off_t(position + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return hresultFromErrno(errno);
        }
        if (n == 0)
            break;
        done += n;
    }
    if (read)
        *read = done;
    return done == asked ? S_OK : S_FALSE;
}

HResult FileSource::length(std::int64_t *total)
{
    if (!total)
        return E_POINTER;
    if (m_fd < 0)
        return m_openError;
    struct stat st {};
    // The size is asked anew at each call, so a file that has grown since loading shows its
    // current length.
    if (::fstat(m_fd, &st) != 0)
        return hresultFromErrno(errno);
    *total = m_windowEnd ? std::clamp<std::int64_t>(*m_windowEnd, m_windowBegin, st.st_size) - m_windowBegin
                         : std::int64_t(st.st_size);
    return S_OK;
}
