#include "cut/filters/OggPageReader.h"

#include "core/Texts.h"
#include "cut/graph/BoundedQueue.h"
#include "cut/graph/SparePool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Read-ahead: at most this many blocks wait for the caller, besides the one it reads and the one each of the two
// threads works on; the memory it holds stays at a few MB.
constexpr std::size_t QueuedBlocks = 2;
// The largest page there is (a full segment table of full segments): what a sync layer holds, at most, of a page
// it still waits for.
constexpr long MaxPageBytes = 27 + 255 + 255 * 255;

// The bytes a sync layer holds that no page has taken yet: the start of a page that the next read completes.
std::pair<const unsigned char *, long> unconsumed(ogg_sync_state *sync)
{
    return {sync->data + sync->returned, long(sync->fill - sync->returned)};
}

// Makes the sync layer look for pages from byte `index` of its buffer on, as if the bytes before it had been
// consumed (libogg keeps no other state between calls than the header it has read of the page it waits for).
void searchFrom(ogg_sync_state *sync, long index)
{
    sync->returned = int(index);
    sync->headerbytes = 0;
    sync->bodybytes = 0;
}
} // namespace

// One block of the file, read and framed by one of the read-ahead's threads in a sync layer of its own, with
// room before it for the bytes of the previous block that no page took yet. The pages point into its memory,
// which stays as it is until the block is given back.
struct OggPageReader::Block {
    struct Page {
        unsigned char *header;
        long headerBytes;
        unsigned char *body;
        long bodyBytes;
        std::int64_t offset;
    };
    struct Entry {
        Page page;
        Counts counts;
    };
    OggSync sync;
    std::int64_t start = 0; // file offset of the block's first byte, at index MaxPageBytes of the sync buffer
    std::int64_t bytes = 0;
    HResult readError = S_OK;
    QString readErrorMessage;
    // The pages found in the block alone, from its first byte on, and where that search stopped (the start of
    // a page the next block completes, or the block's end).
    std::vector<Page> found;
    std::int64_t searchEnd = 0;
    // What the caller reads: the pages of the sequential reading that the block's read completes.
    std::vector<Entry> entries;
    // Page: more blocks follow; End or Error: the reading ended after these pages, with these counts.
    Result end = Result::Page;
    HResult error = S_OK;
    QString errorMessage;
    Counts after;

    std::int64_t offsetOf(long index) const { return start - MaxPageBytes + index; }
};

// The read-ahead's two threads and the blocks they hand over in order. Each thread takes the next block, reads
// it and frames it on its own; a block's first pages may then be false (a page stored inside a packet) and the
// page running across its start is missing. So, in the blocks' order, each is joined to the one before: a search
// goes on from where the previous block's stopped, with the bytes it left, until it stands at the start of one
// of the block's own pages. From there on the block's pages are the ones a sequential reading finds (libogg's
// search from an offset depends only on the bytes after it), and if it never gets there, the search itself
// goes on to the block's end. The join does only what a sequential reading would do at the block's start: its
// checksums are those of the pages across the edge. It takes over what the caller's sync layer held.
class OggPageReader::ReadAhead {
public:
    ReadAhead(OggPageReader &reader, std::stop_token stop)
        : m_file(reader.m_reader)
        , m_start(reader.m_readOffset)
        , m_fileSize(reader.m_fileSize)
        , m_blockBytes(std::max(reader.m_chunk, reader.m_longReads.blockBytes))
        , m_blocks((m_fileSize - m_start + m_blockBytes - 1) / m_blockBytes)
        , m_counts(reader.counts())
        , m_pos(reader.m_syncOffset)
        , m_restAt(reader.m_syncOffset)
        , m_stop(stop)
        , m_queue(QueuedBlocks, std::move(stop))
    {
        const auto [held, heldBytes] = unconsumed(reader.m_sync.get());
        m_rest.assign(held, held + heldBytes);
        ogg_sync_reset(reader.m_sync.get());
        for (std::thread &thread : m_threads)
            thread = std::thread([this] { work(); });
    }
    ~ReadAhead() { finish(); }

    // Ends the threads; the bytes they read.
    std::int64_t finish()
    {
        m_queue.cancel(E_ABORT);
        {
            std::lock_guard lock(m_turnMutex);
            m_over = true;
        }
        m_turnChanged.notify_all();
        for (std::thread &thread : m_threads) {
            if (thread.joinable())
                thread.join();
        }
        return m_bytesRead;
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
    void work()
    {
        for (;;) {
            const std::int64_t k = m_nextBlock.fetch_add(1);
            if (k >= m_blocks)
                return;
            auto block = freeBlock();
            readAndFrame(*block, m_start + k * m_blockBytes);
            {
                std::unique_lock lock(m_turnMutex);
                if (!m_turnChanged.wait(lock, m_stop, [&] { return m_over || m_turn == k; }) || m_over)
                    return;
            }
            const bool last = join(*block);
            const bool pushed = m_queue.push(std::move(block));
            if (pushed && last)
                m_queue.close();
            {
                std::lock_guard lock(m_turnMutex);
                if (pushed && !last)
                    m_turn = k + 1;
                else
                    m_over = true;
            }
            m_turnChanged.notify_all();
            if (!pushed || last)
                return;
        }
    }

    // The block's own pages, found in it alone.
    void readAndFrame(Block &block, std::int64_t start)
    {
        block.start = start;
        block.bytes = std::min(m_blockBytes, m_fileSize - start);
        ogg_sync_state *sync = block.sync.get();
        char *buffer = ogg_sync_buffer(sync, MaxPageBytes + long(block.bytes));
        if (!buffer) {
            block.readError = E_OUTOFMEMORY;
            return;
        }
        std::int64_t got = 0;
        const HResult hr
            = m_file->SyncRead(start, block.bytes, reinterpret_cast<unsigned char *>(buffer) + MaxPageBytes, &got);
        if (hr.failed() || got < block.bytes) {
            // As readPage says: a file that shrank since it was opened is no longer one file.
            block.readError = hr.failed() ? hr : VFW_E_INVALID_FILE_FORMAT;
            if (hr.succeeded())
                block.readErrorMessage = Texts::inputChanged();
            return;
        }
        m_bytesRead += got;
        ogg_sync_wrote(sync, MaxPageBytes + long(got));
        searchFrom(sync, MaxPageBytes);
        for (;;) {
            const std::int64_t at = block.offsetOf(sync->returned);
            ogg_page page;
            const long n = ogg_sync_pageseek(sync, &page);
            if (n > 0)
                block.found.push_back({page.header, page.header_len, page.body, page.body_len, at});
            else if (n == 0)
                break;
        }
        block.searchEnd = block.offsetOf(sync->returned);
    }

    // Joins the block to the ones before (in order, by the thread whose turn it is): its entries are the pages
    // a sequential reading returns once it has read the block. True when the reading ends with it.
    bool join(Block &block)
    {
        if (block.readError.failed() || long(m_rest.size()) > MaxPageBytes) {
            // Every page ending before the block came with the blocks before; what the search skipped counts.
            skipTo(m_restAt);
            block.end = Result::Error;
            block.error = block.readError.failed() ? block.readError : E_UNEXPECTED;
            block.errorMessage = block.readErrorMessage;
            block.after = m_counts;
            return true;
        }
        m_counts.bytesRead += block.bytes;
        ogg_sync_state *sync = block.sync.get();
        const long restBytes = long(m_rest.size());
        std::copy(m_rest.begin(), m_rest.end(), sync->data + MaxPageBytes - restBytes);
        searchFrom(sync, MaxPageBytes - restBytes);
        std::size_t own = 0; // the first of the block's own pages not behind the search
        bool joined = false;
        for (;;) {
            const std::int64_t at = block.offsetOf(sync->returned);
            while (own < block.found.size() && block.found[own].offset < at)
                ++own;
            if (own < block.found.size() && block.found[own].offset == at) {
                joined = true;
                break;
            }
            ogg_page page;
            const long n = ogg_sync_pageseek(sync, &page);
            if (n > 0)
                giveOut(block, {page.header, page.header_len, page.body, page.body_len, at});
            else if (n == 0)
                break;
        }
        std::int64_t searchEnd = block.offsetOf(sync->returned);
        if (joined) {
            for (std::size_t i = own; i < block.found.size(); ++i)
                giveOut(block, block.found[i]);
            searchEnd = block.searchEnd;
        }
        const unsigned char *data = sync->data;
        m_rest.assign(data + (searchEnd - block.offsetOf(0)), data + sync->fill);
        m_restAt = searchEnd;
        if (block.start + block.bytes < m_fileSize)
            return false;
        skipTo(searchEnd);
        block.end = Result::End;
        block.after = m_counts;
        return true;
    }

    // The sequential reading skips every byte between two pages, from where the first of them ends.
    void skipTo(std::int64_t offset)
    {
        if (offset <= m_pos)
            return;
        if (m_counts.firstSkip < 0)
            m_counts.firstSkip = m_pos;
        m_counts.skipped += offset - m_pos;
        m_pos = offset;
    }

    void giveOut(Block &block, const Block::Page &page)
    {
        skipTo(page.offset);
        m_pos = page.offset + page.headerBytes + page.bodyBytes;
        block.entries.push_back({page, m_counts});
    }

    std::unique_ptr<Block> freeBlock()
    {
        std::unique_ptr<Block> block = m_free.take();
        if (!block)
            block = std::make_unique<Block>();
        ogg_sync_reset(block->sync.get());
        block->readError = S_OK;
        block->readErrorMessage.clear();
        block->found.clear();
        block->entries.clear();
        block->end = Result::Page;
        return block;
    }

    void recycle(std::unique_ptr<Block> block) { m_free.give(std::move(block)); }

    const std::shared_ptr<IAsyncReader> m_file;
    const std::int64_t m_start; // where the first block starts
    const std::int64_t m_fileSize;
    const std::int64_t m_blockBytes;
    const std::int64_t m_blocks;
    std::atomic<std::int64_t> m_nextBlock{0};
    std::atomic<std::int64_t> m_bytesRead{0};
    // The sequential reading as of the last block joined, owned by the thread whose turn it is: its counts, the
    // end of the last page (or the offset searched from), and the bytes no page took yet, from m_restAt.
    Counts m_counts;
    std::int64_t m_pos;
    std::vector<unsigned char> m_rest;
    std::int64_t m_restAt;
    // Whose turn it is to join a block; over once the reading ended or the caller gave up.
    std::mutex m_turnMutex;
    std::condition_variable_any m_turnChanged;
    std::int64_t m_turn = 0;
    bool m_over = false;
    const std::stop_token m_stop;
    BoundedQueue<std::unique_ptr<Block>> m_queue;
    SparePool<std::unique_ptr<Block>> m_free;
    std::thread m_threads[2]; // last: they start once the rest is there
};

OggPageReader::OggPageReader(std::shared_ptr<IAsyncReader> reader, std::int64_t fileSize, std::int64_t chunkBytes,
                             OggLongReads longReads)
    : m_reader(std::move(reader))
    , m_fileSize(fileSize)
    , m_chunk(chunkBytes)
    , m_longReads(longReads)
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
    if (!m_ahead)
        return;
    m_bytesRead += m_ahead->finish();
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
    if (!m_ahead && m_readAheadEnabled && m_readSinceSeek >= m_longReads.after && !m_stop.stop_requested()) {
        // The pages the sync layer holds come first; the threads go on from the next read.
        bool needsRead = false;
        const Result result = readPage(page, pageOffset, limit, &needsRead);
        if (needsRead)
            m_ahead = std::make_unique<ReadAhead>(*this, m_stop);
        else {
            m_seen = counts();
            m_error = m_readError;
            m_errorMessage = m_readErrorMessage;
            return result;
        }
    }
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
            // As readPage: the counts include the page found beyond the limit.
            m_seen = entry.counts;
            if (limit >= 0 && entry.page.offset >= limit)
                return Result::End;
            ++m_ahead->index;
            page->header = entry.page.header;
            page->header_len = entry.page.headerBytes;
            page->body = entry.page.body;
            page->body_len = entry.page.bodyBytes;
            *pageOffset = entry.page.offset;
            return Result::Page;
        }
        if (block && block->end != Result::Page) {
            m_seen = block->after;
            m_error = block->error;
            m_errorMessage = block->errorMessage;
            if (block->end == Result::Error) {
                m_readError = block->error;
                m_readErrorMessage = block->errorMessage;
            }
            return block->end;
        }
        if (!m_ahead->advance())
            return Result::End;
    }
}

OggPageReader::Result OggPageReader::readPage(ogg_page *page, std::int64_t *pageOffset, std::int64_t limit,
                                              bool *needsRead)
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
        if (needsRead) {
            *needsRead = true;
            return Result::End;
        }
        const std::int64_t chunk
            = m_readSinceSeek >= m_longReads.after ? std::max(m_chunk, m_longReads.blockBytes) : m_chunk;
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
