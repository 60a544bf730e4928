/*
 * Load opens the file and the filter's one output pin serves it: whoever is connected downstream
 * pulls bytes through SyncRead at positions of its own choosing. Load has to succeed first, since
 * the pin reads through the filter's descriptor. The counter and the delay are static, so a test
 * reaches them without holding the filter, and all instances share them.
 */
#pragma once

// A file source for tests, registered in place of the stock one: it counts the bytes the graph reads and can
// read slowly, like a slow disk, so that a cut lasts long enough to be stopped in its middle.

#include "cut/graph/BaseFilter.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

struct SourceStats {
    static inline std::atomic<std::int64_t> bytesRead{0};
    static inline std::atomic<int> delayMs{0};
};

class CountingSource final : public BaseFilter, public IFileSourceFilter {
    class Pin final : public BasePin, public IAsyncReader {
    public:
        explicit Pin(CountingSource *f)
            : BasePin(f, PINDIR_OUTPUT, QStringLiteral("Output"))
            , m_f(f)
        {
        }
        HResult SyncRead(std::int64_t position, std::int64_t length, unsigned char *buffer, std::int64_t *read) override
        {
            if (SourceStats::delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(SourceStats::delayMs.load()));
            // pread leaves the file offset alone, so the lseek in Length cannot disturb a read.
            const ssize_t n = ::pread(m_f->m_fd, buffer, std::size_t(length), off_t(position));
            if (n < 0)
                return hresultFromErrno(errno);
            SourceStats::bytesRead += n;
            *read = n;
            // A read across the end is no error: 4096 bytes asked for 100 before the end give
            // *read = 100 and S_FALSE.
            return n == length ? S_OK : S_FALSE;
        }
        HResult Length(std::int64_t *total, std::int64_t *available) override
        {
            const off_t size = ::lseek(m_f->m_fd, 0, SEEK_END);
            *total = size;
            if (available)
                *available = size;
            return size >= 0 ? S_OK : hresultFromErrno(errno);
        }

    protected:
        HResult proposedMediaType(AM_MEDIA_TYPE *mt) override
        {
            mt->majortype = MajorType::Stream;
            return S_OK;
        }

    private:
        CountingSource *m_f;
    };

public:
    CountingSource() { addPin(std::make_shared<Pin>(this)); }
    ~CountingSource() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HResult Load(const QString &fileName, const AM_MEDIA_TYPE *) override
    {
        m_name = fileName;
        // O_CLOEXEC keeps the descriptor out of child processes a test starts.
        m_fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
        return m_fd >= 0 ? S_OK : hresultFromErrno(errno);
    }
    HResult GetCurFile(QString *fileName) override
    {
        *fileName = m_name;
        return S_OK;
    }

private:
    QString m_name;
    // -1 means nothing is open; 0 is a valid descriptor.
    int m_fd = -1;
};
