#include "cut/filters/OggPageReader.h"

#include "core/Texts.h"

namespace {
// A long read goes on in larger chunks (fewer calls, fewer moves inside the sync buffer); a short one reads
// little beyond what it needs.
constexpr std::int64_t LongReadBytes = 4 * 1024 * 1024;
constexpr std::int64_t LongReadChunk = 1024 * 1024;
} // namespace

OggPageReader::OggPageReader(std::shared_ptr<IAsyncReader> reader, std::int64_t fileSize, std::int64_t chunkBytes)
    : m_reader(std::move(reader))
    , m_fileSize(fileSize)
    , m_chunk(chunkBytes)
{
}

void OggPageReader::seek(std::int64_t offset)
{
    ogg_sync_reset(m_sync.get());
    m_readOffset = m_syncOffset = std::clamp<std::int64_t>(offset, 0, m_fileSize);
    m_skipped = 0;
    m_firstSkip = -1;
    m_readSinceSeek = 0;
}

OggPageReader::Result OggPageReader::next(ogg_page *page, std::int64_t *pageOffset, std::int64_t limit)
{
    for (;;) {
        if (limit >= 0 && m_syncOffset >= limit)
            return Result::End;
        const long n = ogg_sync_pageseek(m_sync.get(), page);
        if (n > 0) {
            const std::int64_t at = m_syncOffset;
            m_syncOffset += n;
            if (limit >= 0 && at >= limit)
                return Result::End;
            *pageOffset = at;
            return Result::Page;
        }
        if (n < 0) {
            if (m_firstSkip < 0)
                m_firstSkip = m_syncOffset;
            m_syncOffset += -n;
            m_skipped += -n;
            continue;
        }
        if (m_readOffset >= m_fileSize)
            return Result::End;
        const std::int64_t chunk = m_readSinceSeek >= LongReadBytes ? std::max(m_chunk, LongReadChunk) : m_chunk;
        const std::int64_t want = std::min(chunk, m_fileSize - m_readOffset);
        char *buffer = ogg_sync_buffer(m_sync.get(), static_cast<long>(want));
        if (!buffer) {
            m_error = E_OUTOFMEMORY;
            return Result::Error;
        }
        std::int64_t got = 0;
        const HResult hr = m_reader->SyncRead(m_readOffset, want, reinterpret_cast<unsigned char *>(buffer), &got);
        if (hr.failed()) {
            m_error = hr;
            return Result::Error;
        }
        if (got < want) {
            // The file shrank since it was opened (another program truncated or rewrote it): what was read
            // no longer belongs to one file, and an excerpt of it would end short without a sign.
            m_error = VFW_E_INVALID_FILE_FORMAT;
            m_errorMessage = Texts::inputChanged();
            return Result::Error;
        }
        ogg_sync_wrote(m_sync.get(), static_cast<long>(got));
        m_readOffset += got;
        m_bytesRead += got;
        m_readSinceSeek += got;
    }
}
