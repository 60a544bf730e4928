#pragma once

#include "cut/graph/Interfaces.h"
#include "cut/ogg/OggHandles.h"

#include <QString>

#include <cstdint>
#include <memory>

// Reads the pages of an Ogg file from any offset through libogg's sync layer. Bytes that are not part of a
// valid page (garbage, a page with a bad checksum) are skipped and counted.
class OggPageReader {
public:
    enum class Result { Page, End, Error };

    OggPageReader(std::shared_ptr<IAsyncReader> reader, std::int64_t fileSize, std::int64_t chunkBytes);

    // Continues at `offset` (the next page found at or after it).
    void seek(std::int64_t offset);
    // The next page: Page with *page and *pageOffset set (valid until the next call); End at the end of
    // the file or at the first page starting at or after `limit` (if limit >= 0); Error on a read failure.
    Result next(ogg_page *page, std::int64_t *pageOffset, std::int64_t limit = -1);

    HResult error() const { return m_error; }
    // The user's message for the error, when it is not the code's own.
    QString errorMessage() const { return m_errorMessage; }
    std::int64_t fileSize() const { return m_fileSize; }
    // Bytes skipped since the last seek, and where the first of them lay.
    std::int64_t skippedBytes() const { return m_skipped; }
    std::int64_t firstSkipOffset() const { return m_firstSkip; }
    // Total bytes read from the file: what a search costs.
    std::int64_t bytesRead() const { return m_bytesRead; }

private:
    std::shared_ptr<IAsyncReader> m_reader;
    std::int64_t m_fileSize;
    std::int64_t m_chunk;
    OggSync m_sync;
    std::int64_t m_readOffset = 0; // next byte to hand to the sync layer
    std::int64_t m_syncOffset = 0; // offset of the first byte the sync layer has not consumed
    std::int64_t m_skipped = 0;
    std::int64_t m_firstSkip = -1;
    std::int64_t m_bytesRead = 0;
    std::int64_t m_readSinceSeek = 0;
    HResult m_error = S_OK;
    QString m_errorMessage;
};
