#pragma once

// Seals a long excerpt's pages with libogg's checksum on a thread of its own and sends them on in their order.
// The multiplexer's framing thread adds each page as it is framed (its checksum field zero) to a block; full
// blocks go to the sealing thread through a bounded queue, which seals every page in them and sends the block.
// While the sealing thread still has a block waiting, the framing thread seals the next one itself before
// handing it over, so that the two share the checksums and neither waits while the other works.
// A failure of `send` ends the sealing thread: the next add() returns it, and so does finish().

#include "core/HResult.h"
#include "cut/graph/QueueThread.h"
#include "cut/graph/SparePool.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

class OggPageSealer {
public:
    using Send = std::function<HResult(const unsigned char *data, std::size_t size)>;

    OggPageSealer(Send send, std::stop_token stop, std::size_t blockBytes = DefaultBlockBytes);
    ~OggPageSealer();
    OggPageSealer(const OggPageSealer &) = delete;
    OggPageSealer &operator=(const OggPageSealer &) = delete;

    // Adds a framed page, not yet sealed; its bytes are copied.
    HResult add(const unsigned char *header, std::size_t headerBytes, const unsigned char *body, std::size_t bodyBytes);
    // Sends what is left and waits until everything is sent: S_OK, the failure, or E_ABORT on a stop.
    HResult finish();

    // How many blocks the framing thread sealed itself (for tests).
    int blocksSealedHere() const { return m_sealedHere; }

    // Seals every page of `data` (whole pages, one after the other) in place.
    static void sealPages(unsigned char *data, std::size_t size);

    static constexpr std::size_t DefaultBlockBytes = 256 * 1024;

private:
    struct Block {
        std::vector<unsigned char> bytes;
        bool sealed = false;
    };

    HResult handOver();
    HResult sealAndSend(std::unique_ptr<Block> &block);
    std::unique_ptr<Block> spare();

    const Send m_send;
    const std::size_t m_blockBytes;
    SparePool<std::unique_ptr<Block>> m_spare;
    std::unique_ptr<Block> m_block; // the framing thread's, being filled
    // Blocks handed over unsealed that the sealing thread has not taken yet.
    std::atomic<int> m_unsealedWaiting{0};
    int m_sealedHere = 0;
    QueueThread<std::unique_ptr<Block>> m_sealer; // last: it starts once the rest is there
};
