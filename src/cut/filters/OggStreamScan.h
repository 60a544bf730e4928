#pragma once

// What the splitter learns of an input when it is connected: its streams with their headers, where the
// data pages start, and from the file's end each stream's last granule position and the duration.

#include "cut/filters/OggPageIterator.h"
#include "cut/ogg/StreamKinds.h"

#include <cstdint>
#include <vector>

struct OggStreamScan {
    std::int64_t fileStart = 0;         // where the Ogg data begins (after a leading ID3v2 tag)
    std::vector<OggStreamInfo> streams; // in the order of their first pages
    std::int64_t dataStart = 0;         // the first page with data packets (the file's size without one)
    REFERENCE_TIME duration = 0;

    // Identifies the streams from their BOS pages and takes their headers; finds where the data starts and
    // the granule position of time 0 of each stream.
    HResult scanHeaders(OggPageIterator &pages);
    // Reads back from the end: the last granule position of each stream (the duration, and the upper bound of
    // the search); a stream the headers did not announce means several chained files.
    HResult scanEnd(OggPageIterator &pages);

    OggStreamInfo *streamBySerial(int serial);

private:
    HResult findLastPage(OggPageIterator &pages, OggStreamInfo &stream, std::int64_t end);
};
