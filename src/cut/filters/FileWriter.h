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

#include "core/CutFiles.h"
#include "cut/graph/BaseFilter.h"

#include <memory>
#include <vector>

class FileWriter final : public BaseFilter, public IFileSinkFilter {
public:
    FileWriter();
    ~FileWriter() override;

    HResult SetFileName(const QString &fileName, const AM_MEDIA_TYPE *mt) override;
    HResult GetCurFile(QString *fileName) override;
    HResult Pause() override;
    HResult Stop() override;

    HResult write(const unsigned char *data, std::size_t size);
    HResult finish();

    // The temporary file being written, while there is one (for tests).
    QString temporaryFile() const { return m_temporary; }

private:
    class InputPin;
    class WriteThread;
    HResult createTemporary();
    HResult openInPlace(bool wait);
    HResult flushBuffer(bool last);
    HResult writeStream(const unsigned char *data, std::size_t size);
    HResult complete();
    HResult failWrite(HResult hr, const QString &message = {});
    void discard();
    bool stopRequested() const;

    QString m_fileName;
    OutputTarget m_target;
    QString m_temporary;      // the temporary file until it is renamed over the output or removed
    int m_fd = -1;
    bool m_ownsFd = false;    // false for the standard output
    bool m_regular = false;   // the descriptor is a regular file: plain writes, synced at the end
    bool m_blocking = false;  // a descriptor we did not open ourselves, which may block
    bool m_waitingForReader = false; // a FIFO that had no reader yet when the graph ran
    bool m_writing = false;   // between Pause and the end of the stream
    std::vector<unsigned char> m_buffer;
    std::unique_ptr<WriteThread> m_thread; // a regular file's, from the first full buffer to the end
};
