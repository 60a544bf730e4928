#include "cut/filters/OggPageSealer.h"

#include <ogg/ogg.h>

namespace {
// Blocks that wait for the sealing thread at most; with the one it seals and the one being filled, they hold
// about a MB.
constexpr std::size_t QueuedBlocks = 2;
// The largest page there is (a full segment table of full segments): a block holds whole pages.
constexpr std::size_t MaxPageBytes = 27 + 255 + 255 * 255;
} // namespace

OggPageSealer::OggPageSealer(Send send, std::stop_token stop, std::size_t blockBytes)
    : m_send(std::move(send))
    , m_blockBytes(blockBytes)
    , m_block(spare())
    , m_sealer(QueuedBlocks, std::move(stop), [this](std::unique_ptr<Block> &block) { return sealAndSend(block); })
{
}

OggPageSealer::~OggPageSealer() = default;

void OggPageSealer::sealPages(unsigned char *data, std::size_t size)
{
    std::size_t at = 0;
    while (at + 27 <= size) {
        unsigned char *header = data + at;
        const long headerBytes = 27 + header[26];
        long bodyBytes = 0;
        for (int i = 0; i < header[26]; ++i)
            bodyBytes += header[27 + i];
        ogg_page page{header, headerBytes, header + headerBytes, bodyBytes};
        ogg_page_checksum_set(&page);
        at += std::size_t(headerBytes + bodyBytes);
    }
}

HResult OggPageSealer::add(const unsigned char *header, std::size_t headerBytes, const unsigned char *body,
                           std::size_t bodyBytes)
{
    std::vector<unsigned char> &bytes = m_block->bytes;
    bytes.insert(bytes.end(), header, header + headerBytes);
    bytes.insert(bytes.end(), body, body + bodyBytes);
    return bytes.size() >= m_blockBytes ? handOver() : S_OK;
}

HResult OggPageSealer::handOver()
{
    // The sealing thread is behind: this block is sealed here while it catches up.
    if (m_unsealedWaiting.load(std::memory_order_relaxed) > 0) {
        sealPages(m_block->bytes.data(), m_block->bytes.size());
        m_block->sealed = true;
        ++m_sealedHere;
    }
    const bool sealed = m_block->sealed;
    if (!sealed)
        ++m_unsealedWaiting;
    std::unique_ptr<Block> next = spare();
    const bool taken = m_sealer.push(std::move(m_block));
    m_block = std::move(next);
    if (taken)
        return S_OK;
    if (!sealed)
        --m_unsealedWaiting;
    const HResult hr = m_sealer.abandon();
    return hr.failed() ? hr : E_ABORT;
}

HResult OggPageSealer::finish()
{
    if (m_block && !m_block->bytes.empty())
        if (HResult hr = handOver(); hr.failed())
            return hr;
    return m_sealer.finish();
}

// On the sealing thread.
HResult OggPageSealer::sealAndSend(std::unique_ptr<Block> &block)
{
    if (!block->sealed) {
        --m_unsealedWaiting;
        sealPages(block->bytes.data(), block->bytes.size());
    }
    if (HResult hr = m_send(block->bytes.data(), block->bytes.size()); hr.failed())
        return hr;
    m_spare.give(std::move(block));
    return S_OK;
}

std::unique_ptr<OggPageSealer::Block> OggPageSealer::spare()
{
    std::unique_ptr<Block> block = m_spare.take();
    if (!block)
        block = std::make_unique<Block>();
    block->bytes.clear();
    block->bytes.reserve(m_blockBytes + MaxPageBytes);
    block->sealed = false;
    return block;
}
