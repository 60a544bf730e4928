#pragma once

// Finding pages by granule position in a scanned input: the bisection to the last page of a stream at or
// before a position, and the search for the last key frame before a time. Every read goes through one
// page iterator, which reports a read failure and ends at a requested stop.

#include "cut/filters/OggPageIterator.h"
#include "cut/ogg/StreamKinds.h"

#include <cstdint>
#include <optional>
#include <vector>

class OggPageSearch {
public:
    // `streams` and the offset where the data pages start, as the scan found them.
    OggPageSearch(OggPageIterator &pages, const std::vector<OggStreamInfo> &streams, std::int64_t dataStart);

    struct Found {
        std::int64_t offset = 0;              // the page (the data start when there is none)
        std::optional<std::int64_t> previous; // the stream's page before it, when the scan saw it
        bool ownPacket = false;               // a packet both starts and ends on the page
    };
    // The last page of `stream` whose granule position is at most `target`.
    HResult lastPageAtOrBefore(const OggStreamInfo &stream, std::int64_t target, Found *found);
    // The granule position of the page of `serial` that starts at `offset`; nothing when no such page starts
    // there or it has none.
    HResult pageGranuleAt(int serial, std::int64_t offset, Granule::Position *granule);

    struct KeyFrame {
        std::int64_t granule = 0; // the key frame's own granule position
        std::int64_t offset = 0;  // reading from here gives it whole
    };
    // The last key frame (the row's isKeyFrame) of `stream` that starts at or before `time`; the stream's
    // first frame when none is flagged before it.
    HResult lastKeyFrameAtOrBefore(const OggStreamInfo &stream, REFERENCE_TIME time, KeyFrame *key);

    std::int64_t dataStart() const { return m_dataStart; }
    // The search's own page loop, for a strategy that reads through its range before the cut delivers it.
    OggPageIterator &pages() { return m_pages; }

private:
    OggPageIterator &m_pages;
    const std::vector<OggStreamInfo> &m_streams;
    std::int64_t m_dataStart;
};
