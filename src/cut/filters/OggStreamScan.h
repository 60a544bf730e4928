#pragma once

// What the splitter learns of an input when it is connected: its streams with their headers, where the
// data pages start, and from the file's end each stream's last granule position and the duration.

#include "cut/filters/OggPageIterator.h"
#include "cut/ogg/StreamKinds.h"

#include <cstdint>
#include <optional>
#include <vector>

// The length of the ID3v2 tag that `head`, a file's first 10 bytes, begins (taggers put one before Ogg data
// too, and players skip it); 0 when there is none or it would not end before `fileSize`.
std::int64_t id3v2TagBytes(const unsigned char (&head)[10], std::int64_t fileSize);
std::int64_t id3v2TagBytes(IAsyncReader &reader, std::int64_t fileSize);

// Where the packets of one stream begin, page by page: reading must start where a stream's first data packet
// begins, which is an earlier page when that packet runs on over pages (an audio packet over several small
// pages, a capture whose first page continues a packet).
class PacketStarts {
public:
    // Where the first packet that ends on `page`, at `offset`, began.
    std::int64_t firstEnding(const ogg_page &page, std::int64_t offset) const
    {
        return ogg_page_continued(&page) ? m_open.value_or(offset) : offset;
    }
    // After the page: remembers where the packet that runs on past it began.
    void pageDone(const ogg_page &page, std::int64_t offset);

private:
    std::optional<std::int64_t> m_open;
};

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
