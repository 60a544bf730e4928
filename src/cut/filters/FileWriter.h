#pragma once

// The file writer (CLSID_FileWriter): writes what reaches its input pin to the named file, in large writes.
// The file is created (or emptied) when the graph runs; at the end of the stream it is closed and only then,
// if every write and the close succeeded, EC_COMPLETE is queued. A failed write or close is an error event
// with the system's text. A stopped graph leaves what was written.

#include "cut/graph/BaseFilter.h"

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

private:
    class InputPin;
    HResult flushBuffer();
    HResult closeFile();

    QString m_fileName;
    int m_fd = -1;
    std::vector<unsigned char> m_buffer;
    bool m_failed = false;
};
