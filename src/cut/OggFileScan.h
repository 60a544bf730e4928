#pragma once

// Reading an Ogg file page by page straight from the disk (for reading an input's facts and reading an excerpt
// back, outside any graph), and decoding its Vorbis audio with libvorbis from any page on.

#include "core/MediaTime.h"
#include "cut/ogg/OggHandles.h"
#include "cut/ogg/StreamKinds.h"

#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OggFilePages {
public:
    enum class Result {
        Page,    // *page and *offset set
        Skipped, // bytes that are no valid page (a bad checksum, damage): *offset is where they start
        End,
        Error, // a read failure: error() says why
    };

    bool open(const QString &path, QString *error);
    // Offers only the bytes [begin, end) of the file (one link of a chain), as if they were the whole file:
    // offsets and size() count from `begin`.
    void setWindow(std::int64_t begin, std::int64_t end);
    std::int64_t size() const { return m_size; }
    // Where the Ogg data begins: after a leading ID3v2 tag, which players skip.
    std::int64_t start() const { return m_start; }
    // The next page is the first one that starts at or after `offset`; what lies before it is Skipped.
    void seek(std::int64_t offset);
    Result next(ogg_page *page, std::int64_t *offset);
    QString error() const { return m_file.errorString(); }
    // How much one read takes: small while bisecting, where only the first page after a seek counts.
    void setChunkBytes(long bytes) { m_chunkBytes = bytes; }
    // Bytes read from the file so far: what a scan costs.
    std::int64_t bytesRead() const { return m_bytesRead; }

private:
    QFile m_file;
    std::unique_ptr<OggSync> m_sync = std::make_unique<OggSync>();
    std::int64_t m_size = 0;
    std::int64_t m_start = 0;     // in the window
    std::int64_t m_fileStart = 0; // in the file
    std::int64_t m_position = 0; // of the first byte the sync has not yet returned
    std::int64_t m_readTo = 0;   // of the first byte not yet read into the sync
    std::int64_t m_base = 0;     // where the window begins in the file
    long m_chunkBytes = 64 * 1024;
    std::int64_t m_bytesRead = 0;
};

struct ScannedStream {
    std::shared_ptr<OggStreamFormat> format; // row null for a stream no row recognises
    std::optional<std::int64_t> lastGranule;
    std::int64_t lastPageOffset = -1;
};

struct ScannedFile {
    std::vector<ScannedStream> streams;
    std::int64_t dataStart = 0;
    REFERENCE_TIME duration = 0;
    ScannedStream *bySerial(int serial);
};

// Headers from the start (BOS pages, then each stream's header packets), the granule of time 0 of streams
// that may start above 0, and from the end each stream's last granule and the duration (a stream that ended
// long before the file, found by bisection). Nothing with *error.
std::optional<ScannedFile> scanOggFile(OggFilePages &pages, QString *error);

// Decodes one Vorbis stream from its pages, wherever they start: decoding from a page inside the stream gives
// samples bit for bit equal to decoding it from its start, from the second packet on. Each sample's number
// (the stream's granule numbering) is known once a page that completes an audio packet ends; the start and
// end trimming of the Ogg mapping is applied (samples numbered below 0, and past the end-of-stream page's
// granule, are dropped).
class VorbisPageDecoder {
public:
    // firstSample, pcm[channel][i], count
    using Sink = std::function<bool(std::int64_t, float *const *, int)>;

    explicit VorbisPageDecoder(const OggStreamFormat &format);
    ~VorbisPageDecoder();
    VorbisPageDecoder(const VorbisPageDecoder &) = delete;
    VorbisPageDecoder &operator=(const VorbisPageDecoder &) = delete;

    bool valid() const { return m_valid; }
    int channels() const;
    long rate() const;
    long longBlock() const;
    // Takes one page of the stream; false when the sink asked to stop or the stream cannot be decoded.
    bool pagein(ogg_page *page, const Sink &sink);

private:
    bool deliver(std::int64_t first, const Sink &sink);

    VorbisInfo m_info;
    vorbis_dsp_state m_dsp{};
    vorbis_block m_block{};
    std::unique_ptr<OggStream> m_stream;
    bool m_valid = false;
    std::vector<std::vector<float>> m_pending; // decoded, not yet numbered
    std::optional<std::int64_t> m_next;        // the number of the next decoded sample, once known
};

// The offset of a page of `serial` whose granule position is at most `target`, found by bisection over the bytes
// (the data start when there is none).
std::int64_t pageAtOrBefore(OggFilePages &pages, const ScannedFile &file, int serial, std::int64_t target);
