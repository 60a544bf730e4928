#pragma once

#include "cut/graph/Interfaces.h"
#include "cut/ogg/OggHandles.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stop_token>

// How a long read goes: from `after` bytes read since a seek on, the reads are blocks of at least `blockBytes`
// (the reader's own chunk size if that is larger); read-ahead reads the same blocks.
struct OggLongReads {
    std::int64_t after = 4 * 1024 * 1024;
    std::int64_t blockBytes = 1024 * 1024;
};

// Reads the pages of an Ogg file from any offset through libogg's sync layer. Bytes that are not part of a
// valid page (garbage, a page with a bad checksum) are skipped and counted.
//
// With read-ahead, a long read (beyond the first few MB after a seek) goes on on two threads of its own: the
// next blocks are read, framed and their checksums verified there, a few MB ahead of the caller, while the
// caller works on the earlier ones. What the caller sees is the same, page for page, with the same counts;
// a stop of `stop` ends the reading as the end of the file does.
class OggPageReader {
public:
    enum class Result {
        Page,
        End,
        Error
    };

    OggPageReader(std::shared_ptr<IAsyncReader> reader, std::int64_t fileSize, std::int64_t chunkBytes,
                  OggLongReads longReads = {});
    ~OggPageReader();
    OggPageReader(const OggPageReader &) = delete;
    OggPageReader &operator=(const OggPageReader &) = delete;

    void enableReadAhead(std::stop_token stop);

    // Continues at `offset` (the next page found at or after it).
    void seek(std::int64_t offset);
    // The next page: Page with *page and *pageOffset set (valid until the next call); End at the end of
    // the file or at the first page starting at or after `limit` (if limit >= 0); Error on a read failure.
    Result next(ogg_page *page, std::int64_t *pageOffset, std::int64_t limit = -1);

    HResult error() const { return m_error; }
    // The user's message for the error, when it is not the code's own.
    QString errorMessage() const { return m_errorMessage; }
    std::int64_t fileSize() const { return m_seen.fileSize; }
    // Bytes skipped since the last seek, and where the first of them lay.
    std::int64_t skippedBytes() const { return m_seen.skipped; }
    std::int64_t firstSkipOffset() const { return m_seen.firstSkip; }
    // Total bytes read from the file: what a search costs.
    std::int64_t bytesRead() const { return m_seen.bytesRead; }

private:
    // What the accessors tell, as of the latest page returned.
    struct Counts {
        std::int64_t fileSize = 0;
        std::int64_t skipped = 0;
        std::int64_t firstSkip = -1;
        std::int64_t bytesRead = 0;
    };
    struct Block;
    class ReadAhead;

    // With `needsRead`, reads nothing: sets it (and gives End) where a page needs another read.
    Result readPage(ogg_page *page, std::int64_t *pageOffset, std::int64_t limit, bool *needsRead = nullptr);
    Result nextAhead(ogg_page *page, std::int64_t *pageOffset, std::int64_t limit);
    Counts counts() const { return {m_fileSize, m_skipped, m_firstSkip, m_bytesRead}; }
    void stopReadAhead();

    std::shared_ptr<IAsyncReader> m_reader;
    std::int64_t m_fileSize;
    std::int64_t m_chunk;
    OggLongReads m_longReads;
    OggSync m_sync;
    // Owned by the reading thread while read-ahead runs.
    std::int64_t m_readOffset = 0; // next byte to hand to the sync layer
    std::int64_t m_syncOffset = 0; // offset of the first byte the sync layer has not consumed
    std::int64_t m_skipped = 0;
    std::int64_t m_firstSkip = -1;
    std::int64_t m_bytesRead = 0;
    std::int64_t m_readSinceSeek = 0;
    HResult m_readError = S_OK;
    QString m_readErrorMessage;
    // The caller's.
    Counts m_seen;
    HResult m_error = S_OK;
    QString m_errorMessage;
    bool m_readAheadEnabled = false;
    std::stop_token m_stop;
    std::unique_ptr<ReadAhead> m_ahead;
};
