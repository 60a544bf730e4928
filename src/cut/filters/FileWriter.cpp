#include "cut/filters/FileWriter.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr std::size_t BufferBytes = 1024 * 1024;
}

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
    closeFile();
}

HResult FileWriter::SetFileName(const QString &fileName, const AM_MEDIA_TYPE *)
{
    if (fileName.isEmpty())
        return E_INVALIDARG;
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
    closeFile();
    m_failed = false;
    if (m_fileName.isEmpty())
        return fail(E_INVALIDARG, messageForHResult(E_INVALIDARG));
    const QByteArray path = QFile::encodeName(m_fileName);
    m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        const HResult hr = hresultFromErrno(errno);
        return fail(hr, messageForHResult(hr));
    }
    m_buffer.clear();
    m_buffer.reserve(BufferBytes);
    return S_OK;
}

HResult FileWriter::Stop()
{
    // A cancelled cut keeps what was written so far.
    closeFile();
    return S_OK;
}

HResult FileWriter::write(const unsigned char *data, std::size_t size)
{
    if (m_fd < 0 || m_failed)
        return VFW_E_WRONG_STATE;
    if (m_buffer.size() + size > BufferBytes) {
        if (HResult hr = flushBuffer(); hr.failed())
            return hr;
    }
    if (size >= BufferBytes) {
        m_buffer.insert(m_buffer.end(), data, data + size);
        return flushBuffer();
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
    return S_OK;
}

HResult FileWriter::flushBuffer()
{
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const HResult hr = hresultFromErrno(errno);
            m_failed = true;
            m_buffer.clear();
            return failStreaming(hr, messageForHResult(hr));
        }
        done += std::size_t(n);
    }
    m_buffer.clear();
    return S_OK;
}

HResult FileWriter::closeFile()
{
    if (m_fd < 0)
        return S_OK;
    HResult hr = S_OK;
    if (!m_failed && !m_buffer.empty())
        hr = flushBuffer();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && hr.succeeded()) {
        hr = hresultFromErrno(errno);
        m_failed = true;
        failStreaming(hr, messageForHResult(hr));
    }
    return hr;
}

HResult FileWriter::finish()
{
    if (m_fd < 0 || m_failed)
        return VFW_E_WRONG_STATE;
    const HResult hr = closeFile();
    if (hr.failed())
        return hr;
    if (graph())
        graph()->Notify(EC_COMPLETE, 0, 0);
    return S_OK;
}
