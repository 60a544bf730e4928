#pragma once

// The file source (CLSID_AsyncReader): its one output pin offers random-access reads of the loaded file
// (IAsyncReader) with 64-bit offsets; with a window (ISourceWindow), of that part of the file only.

#include "cut/graph/BaseFilter.h"

#include <optional>

class FileSource final : public BaseFilter, public IFileSourceFilter, public ISourceWindow {
public:
    FileSource();
    ~FileSource() override;

    HResult Load(const QString &fileName, const AM_MEDIA_TYPE *mt) override;
    HResult GetCurFile(QString *fileName) override;
    HResult SetWindow(std::int64_t begin, std::int64_t end) override;

    HResult read(std::int64_t position, std::int64_t length, unsigned char *buffer, std::int64_t *read);
    HResult length(std::int64_t *total);

private:
    class OutputPin;
    QString m_fileName;
    int m_fd = -1;
    HResult m_openError = VFW_E_NOT_CONNECTED;
    std::int64_t m_windowBegin = 0;
    std::optional<std::int64_t> m_windowEnd; // none: to the file's end
};
