#include "cut/filters/OggPageReader.h"

#include "core/Texts.h"
#include "cut/graph/BoundedQueue.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {
// A long read goes on in larger chunks (fewer calls, fewer moves inside the sync buffer); a short one reads
// little beyond what it needs, and on the caller's thread.
constexpr std::int64_t LongReadBytes = 4 * 1024 * 1024;
constexpr std::int64_t LongReadChunk = 1024 * 1024;
// Read-ahead reads a block of this size at a time (a page is at most 65307 bytes), at most this many
// waiting: the memory it holds stays at a few MB.
constexpr std::int64_t BlockBytes = LongReadChunk;
constexpr std::size_t QueuedBlocks = 3;

// The bytes a sync layer holds that no page has taken yet: the start of a page that the next read completes.
std::pair<const unsigned char *, long> unconsumed(ogg_sync_state *sync)
{
    return {sync->data + sync->returned, long(sync->fill - sync->returned)};
}

bool append(ogg_sync_state *sync, const unsigned char *data, long size)
{
    if (size <= 0)
        return true;
    char *buffer = ogg_sync_buffer(sync, size);
    if (!buffer)
        return false;
    std::copy(data, data + size, buffer);
    ogg_sync_wrote(sync, size);
    return true;
}
} // namespace

// One read of the file in a sync layer of its own, with the pages found in it: they point into its memory,
// which stays as it is until the block is given back. The start of a page that the read ended in goes on
// to the next block.
struct OggPageReader::Block {
    struct Entry {
        unsigned char *header;
        long headerBytes;
        unsigned char *body;
        long bodyBytes;
        std::int64_t offset;
        Counts counts;
    };
    OggSync sync;
    std::vector<Entry> entries;
    // Page: more blocks follow; End or Error: the reading ended after these pages, with these counts.
    Result end = Result::Page;
    HResult error = S_OK;
    QString errorMessage;
    Counts after;
};

// The reading thread and the blocks it hands over. It takes over what the caller's sync layer held.
class OggPageReader::ReadAhead {
public:
    ReadAhead(OggPageReader &reader, std::stop_token stop)
        : m_queue(QueuedBlocks, std::move(stop))
        , m_thread([this, &reader] { run(reader); })
    {
    }
    ~ReadAhead()
    {
        m_queue.cancel(E_ABORT);
        m_thread.join();
    }

    // The block whose pages the caller reads, and the next of them.
    std::unique_ptr<Block> current;
    std::size_t index = 0;

    // Gives the current block back and waits for the next; false on a stop.
    bool advance()
    {
        if (current)
            recycle(std::move(current));
        index = 0;
        auto next = m_queue.pop();
        if (!next)
            return false;
        current = std::move(*next);
        return true;
    }

private:
    void run(OggPageReader &reader)
    {
        auto block = freeBlock();
        const auto [held, heldBytes] = unconsumed(reader.m_sync.get());
        const bool carried = append(block->sync.get(), held, heldBytes);
        ogg_sync_reset(reader.m_sync.get());
        if (!carried) {
            reader.m_readError = E_OUTOFMEMORY;
            finish(std::move(block), Result::Error, reader);
            return;
        }
        for (;;) {
            ogg_sync_state *sync = block->sync.get();
            ogg_page page;
            const long n = ogg_sync_pageseek(sync, &page);
            if (n > 0) {
                const std::int64_t at = reader.m_syncOffset;
                reader.m_syncOffset += n;
                block->entries.push_back({page.header, page.header_len, page.body, page.body_len, at, reader.counts()});
                continue;
            }
            if (n < 0) {
                if (reader.m_firstSkip < 0)
                    reader.m_firstSkip = reader.m_syncOffset;
                reader.m_syncOffset += -n;
                reader.m_skipped += -n;
                continue;
            }
            if (!block->entries.empty()) {
                // The pages found point into this block's memory: the rest goes on in the next block.
                auto next = freeBlock();
                const auto [rest, restBytes] = unconsumed(sync);
                if (!append(next->sync.get(), rest, restBytes)) {
                    reader.m_readError = E_OUTOFMEMORY;
                    finish(std::move(next), Result::Error, reader);
                    return;
                }
                if (!m_queue.push(std::move(block)))
                    return;
                block = std::move(next);
                sync = block->sync.get();
            }
            if (reader.m_readOffset >= reader.m_fileSize) {
                finish(std::move(block), Result::End, reader);
                return;
            }
            const std::int64_t want = std::min(BlockBytes, reader.m_fileSize - reader.m_readOffset);
            char *buffer = ogg_sync_buffer(sync, static_cast<long>(want));
            if (!buffer) {
                reader.m_readError = E_OUTOFMEMORY;
                finish(std::move(block), Result::Error, reader);
                return;
            }
            std::int64_t got = 0;
            const HResult hr
                = reader.m_reader->SyncRead(reader.m_readOffset, want, reinterpret_cast<unsigned char *>(buffer), &got);
            if (hr.failed() || got < want) {
                // As readPage says: a file that shrank since it was opened is no longer one file.
                reader.m_readError = hr.failed() ? hr : VFW_E_INVALID_FILE_FORMAT;
                if (hr.succeeded())
                    reader.m_readErrorMessage = Texts::inputChanged();
                finish(std::move(block), Result::Error, reader);
                return;
            }
            ogg_sync_wrote(sync, static_cast<long>(got));
            reader.m_readOffset += got;
            reader.m_bytesRead += got;
            reader.m_readSinceSeek += got;
        }
    }

    // The last block: its pages, then the end of the reading with the counts as they are.
    void finish(std::unique_ptr<Block> block, Result end, const OggPageReader &reader)
    {
        block->end = end;
        block->error = reader.m_readError;
        block->errorMessage = reader.m_readErrorMessage;
        block->after = reader.counts();
        if (m_queue.push(std::move(block)))
            m_queue.close();
    }

    std::unique_ptr<Block> freeBlock()
    {
        std::unique_ptr<Block> block;
        {
            std::lock_guard lock(m_freeMutex);
            if (!m_free.empty()) {
                block = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        if (!block)
            block = std::make_unique<Block>();
        ogg_sync_reset(block->sync.get());
        block->entries.clear();
        block->end = Result::Page;
        return block;
    }

    void recycle(std::unique_ptr<Block> block)
    {
        std::lock_guard lock(m_freeMutex);
        m_free.push_back(std::move(block));
    }

    BoundedQueue<std::unique_ptr<Block>> m_queue;
    std::mutex m_freeMutex;
    std::vector<std::unique_ptr<Block>> m_free;
    std::thread m_thread; // last: it starts once the rest is there
};

OggPageReader::OggPageReader(std::shared_ptr<IAsyncReader> reader, std::int64_t fileSize, std::int64_t chunkBytes)
    : m_reader(std::move(reader))
    , m_fileSize(fileSize)
    , m_chunk(chunkBytes)
{
    m_seen = counts();
}

OggPageReader::~OggPageReader()
{
    stopReadAhead();
}

void OggPageReader::enableReadAhead(std::stop_token stop)
{
    stopReadAhead();
    m_readAheadEnabled = true;
    m_stop = std::move(stop);
}

void OggPageReader::stopReadAhead()
{
    m_ahead.reset();
}

void OggPageReader::seek(std::int64_t offset)
{
    stopReadAhead();
    ogg_sync_reset(m_sync.get());
    m_readOffset = m_syncOffset = std::clamp<std::int64_t>(offset, 0, m_fileSize);
    m_skipped = 0;
    m_firstSkip = -1;
    m_readSinceSeek = 0;
    m_seen = counts();
}

OggPageReader::Result OggPageReader::next(ogg_page *page, std::int64_t *pageOffset, std::int64_t limit)
{
    if (!m_ahead && m_readAheadEnabled && m_readSinceSeek >= LongReadBytes && !m_stop.stop_requested())
        m_ahead = std::make_unique<ReadAhead>(*this, m_stop);
    if (m_ahead)
        return nextAhead(page, pageOffset, limit);
    const Result result = readPage(page, pageOffset, limit);
    m_seen = counts();
    m_error = m_readError;
    m_errorMessage = m_readErrorMessage;
    return result;
}

OggPageReader::Result OggPageReader::nextAhead(ogg_page *page, std::int64_t *pageOffset, std::int64_t limit)
{
    for (;;) {
        const Block *block = m_ahead->current.get();
        if (block && m_ahead->index < block->entries.size()) {
            const Block::Entry &entry = block->entries[m_ahead->index];
            if (limit >= 0 && entry.offset >= limit)
                return Result::End;
            ++m_ahead->index;
            m_seen = entry.counts;
            page->header = entry.header;
            page->header_len = entry.headerBytes;
            page->body = entry.body;
            page->body_len = entry.bodyBytes;
            *pageOffset = entry.offset;
            return Result::Page;
        }
        if (block && block->end != Result::Page) {
            m_seen = block->after;
            m_error = block->error;
            m_errorMessage = block->errorMessage;
            return block->end;
        }
        if (!m_ahead->advance())
            return Result::End;
    }
}

OggPageReader::Result OggPageReader::readPage(ogg_page *page, std::int64_t *pageOffset, std::int64_t limit)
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
            m_readError = E_OUTOFMEMORY;
            return Result::Error;
        }
        std::int64_t got = 0;
        const HResult hr = m_reader->SyncRead(m_readOffset, want, reinterpret_cast<unsigned char *>(buffer), &got);
        if (hr.failed()) {
            m_readError = hr;
            return Result::Error;
        }
        if (got < want) {
            // The file shrank since it was opened (another program truncated or rewrote it): what was read
            // no longer belongs to one file, and an excerpt of it would end short without a sign.
            m_readError = VFW_E_INVALID_FILE_FORMAT;
            m_readErrorMessage = Texts::inputChanged();
            return Result::Error;
        }
        ogg_sync_wrote(m_sync.get(), static_cast<long>(got));
        m_readOffset += got;
        m_bytesRead += got;
        m_readSinceSeek += got;
    }
}
