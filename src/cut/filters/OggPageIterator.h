#pragma once

// The loop every reader of the splitter runs: the next page, a read failure reported, the end of the file
// (or of a span, or a requested stop) ends the loop.

#include "core/Texts.h"
#include "cut/filters/OggPageReader.h"
#include "cut/ogg/Granule.h"

#include <optional>

// Where the splitter's parts report a failure (with the message the user sees) and learn of a stop.
class CutSite {
public:
    // Keeps the failure as the filter's error (and, while streaming, reports it to the graph); returns hr.
    virtual HResult fail(HResult hr, const QString &message) = 0;
    virtual bool stopRequested() const = 0;

protected:
    ~CutSite() = default;
};

// A page read, valid until the next read.
struct OggPageAt {
    ogg_page *page;
    std::int64_t offset;

    int serial() const { return ogg_page_serialno(page); }
    Granule::Position granule() const { return Granule::fromPage(ogg_page_granulepos(page)); }
    bool bos() const { return ogg_page_bos(page) != 0; }
    bool eos() const { return ogg_page_eos(page) != 0; }
};

class OggPageIterator {
public:
    // With `watchStop`, a requested stop ends the loop as the end of the file does.
    OggPageIterator(OggPageReader &reader, CutSite &site, bool watchStop)
        : m_reader(reader)
        , m_site(site)
        , m_watchStop(watchStop)
    {
    }

    void seek(std::int64_t offset)
    {
        m_reader.seek(offset);
        m_result = S_OK;
    }

    // The next page; nothing at the end of the file, at the first page starting at or after `limit`, on a
    // stop, or on a read failure (reported; result() returns it).
    std::optional<OggPageAt> next(std::optional<std::int64_t> limit = {})
    {
        if (m_watchStop && m_site.stopRequested()) {
            m_stopped = true;
            return std::nullopt;
        }
        std::int64_t offset = 0;
        switch (m_reader.next(&m_page, &offset, limit ? *limit : -1)) {
        case OggPageReader::Result::Page: return OggPageAt{&m_page, offset};
        case OggPageReader::Result::End:
            // A stop while the reader waited (for pages read ahead) ends it too.
            if (m_watchStop && m_site.stopRequested())
                m_stopped = true;
            return std::nullopt;
        case OggPageReader::Result::Error:
            m_result = m_site.fail(m_reader.error(), m_reader.errorMessage().isEmpty() ? messageForHResult(m_reader.error())
                                                                                       : m_reader.errorMessage());
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Reports a failure found in the pages read (the loop's caller returns it).
    HResult fail(HResult hr, const QString &message)
    {
        m_result = m_site.fail(hr, message);
        return m_result;
    }

    // S_OK unless the loop ended on a read failure (or fail() was called).
    HResult result() const { return m_result; }
    // Whether a stop ended a loop.
    bool stopped() const { return m_stopped; }
    std::int64_t fileSize() const { return m_reader.fileSize(); }

private:
    OggPageReader &m_reader;
    CutSite &m_site;
    bool m_watchStop;
    ogg_page m_page{};
    HResult m_result = S_OK;
    bool m_stopped = false;
};
