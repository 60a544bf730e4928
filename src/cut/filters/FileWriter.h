#pragma once

// The file writer (CLSID_FileWriter): writes what reaches its input pin to the named output, in large writes.
//
// An excerpt appears only when it is complete: a new or regular output is written to a temporary file in
// the output's folder (created when the graph runs, with the permissions a new file gets), which at the end
// of the stream is synced, closed and renamed over the output; only then is EC_COMPLETE queued. A stop or a
// failure removes the temporary file and leaves an existing output as it was. A symbolic link is followed:
// the regular file it leads to is replaced and the link stays. A character device or a FIFO is written into
// as it is, never replaced; "-" is the process's standard output. Other kinds of file (a directory, a block
// device) are refused when named. A failed write, sync, close or rename is an error event with the system's
// text.
//
// Writes into a device, FIFO or pipe, and waiting for a FIFO's reader, never block for longer than a short
// slice: a stop of the graph ends them at once. Into a regular file, once the first buffer is full, the
// buffers are written (and their write-back to the disk started) on a thread of the writer's own while the
// graph goes on; a failure there is the writer's failure all the same, met at the next buffer or at the end.
//
// A chained output is written by the writers of several graphs run one after the other, each writing one link
// (IChainLinkSink): the first opens the output as above, each but the last leaves it open in the ChainedOutput
// at its end (EC_COMPLETE then means the link is written, its writing thread ended), the next goes on writing
// it, and only the last completes it. A chain that ends before its last link leaves the output as it was.
// Serial numbers are rewritten before the bytes are buffered, so the writing thread only ever writes.

#include "core/CutFiles.h"
#include "cut/graph/BaseFilter.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

// What a writer has open while it writes.
struct WriterOutput {
    OutputTarget target;
    QString temporary;      // the temporary file until it is renamed over the output or removed
    int fd = -1;
    bool ownsFd = false;    // false for the standard output
    bool regular = false;   // the descriptor is a regular file: plain writes, synced at the end
    bool blocking = false;  // a descriptor we did not open ourselves, which may block
    bool waitingForReader = false; // a FIFO that had no reader yet when the graph ran
    // Closes the descriptor and removes the temporary file.
    void discard();
};

// The output of a chain between the writers of two links. Released with an output still in it (a chain that
// did not reach its last link), it discards it.
class ChainedOutput {
public:
    ChainedOutput() = default;
    ~ChainedOutput();
    ChainedOutput(const ChainedOutput &) = delete;
    ChainedOutput &operator=(const ChainedOutput &) = delete;
    // Discards an output held between two links (a chain stopped there).
    void discard();

private:
    friend class FileWriter;
    std::optional<WriterOutput> m_open;
};

// Rewrites the serial numbers of whole pages in a stream of bytes (the checksum computed again); the bytes
// may come in any pieces.
class PageSerialRewriter {
public:
    explicit PageSerialRewriter(std::map<int, int> serials)
        : m_serials(std::move(serials))
    {
    }
    // Appends the complete pages of what came so far, rewritten, to `out`.
    void take(const unsigned char *data, std::size_t size, std::vector<unsigned char> &out);
    // Bytes that did not yet make a whole page.
    bool pending() const { return !m_page.empty(); }

private:
    std::map<int, int> m_serials;
    std::vector<unsigned char> m_page;
};

class FileWriter final : public BaseFilter, public IFileSinkFilter, public IChainLinkSink {
public:
    FileWriter();
    ~FileWriter() override;

    HResult SetFileName(const QString &fileName, const AM_MEDIA_TYPE *mt) override;
    HResult GetCurFile(QString *fileName) override;
    HResult Pause() override;
    HResult Stop() override;
    HResult SetChainLink(const std::shared_ptr<ChainedOutput> &chain, bool last) override;
    HResult SetSerialNumbers(const std::map<int, int> &serials) override;

    HResult write(const unsigned char *data, std::size_t size);
    HResult finish();

    // The temporary file being written, while there is one (for tests).
    QString temporaryFile() const { return m_out.temporary; }

private:
    class InputPin;
    class WriteThread;
    HResult createTemporary();
    HResult openInPlace(bool wait);
    HResult flushBuffer(bool last);
    HResult append(const unsigned char *data, std::size_t size);
    HResult writeStream(const unsigned char *data, std::size_t size);
    HResult complete();
    HResult failWrite(HResult hr, const QString &message = {});
    void discard();
    bool stopRequested() const;

    QString m_fileName;
    WriterOutput m_out;
    bool m_writing = false;   // between Pause and the end of the stream
    std::vector<unsigned char> m_buffer;
    std::unique_ptr<WriteThread> m_thread; // a regular file's, from the first full buffer to the end of the link
    std::shared_ptr<ChainedOutput> m_chain; // a link of a chained output
    bool m_lastLink = true;
    std::map<int, int> m_serials;
    std::optional<PageSerialRewriter> m_rewriter;
    std::vector<unsigned char> m_rewritten;
};
