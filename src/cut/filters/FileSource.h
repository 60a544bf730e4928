#pragma once

// The file source (CLSID_AsyncReader): its one output pin offers random-access reads of the loaded file
// (IAsyncReader) with 64-bit offsets.

#include "cut/graph/BaseFilter.h"

class FileSource final : public BaseFilter, public IFileSourceFilter {
public:
    FileSource();
    ~FileSource() override;

    HResult Load(const QString &fileName, const AM_MEDIA_TYPE *mt) override;
    HResult GetCurFile(QString *fileName) override;

    HResult read(std::int64_t position, std::int64_t length, unsigned char *buffer, std::int64_t *read);
    HResult length(std::int64_t *total);

private:
    class OutputPin;
    QString m_fileName;
    int m_fd = -1;
    HResult m_openError = VFW_E_NOT_CONNECTED;
};
