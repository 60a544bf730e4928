/*
 * Opens an Ogg input once, keeps what its scan found, and then answers where an excerpt of a given
 * selection would start and end. open() loads the file, scans its headers and end, and picks out
 * the streams that decide the start; excerpt() reuses that scan, so a query only searches pages.
 * Each call builds its own page reader, iterator and message collector, while the file, the scan
 * and the last failure text stay in the object. Before a successful open() the queries return
 * empty or zero values.
 */
#include "cut/CutPreview.h"

#include "core/Texts.h"
#include "cut/filters/FileSource.h"
#include "cut/filters/OggPageIterator.h"
#include "cut/filters/OggPageReader.h"
#include "cut/filters/OggPageSearch.h"
#include "cut/filters/OggStreamScan.h"
#include "cut/ogg/CutStrategy.h"
#include "cut/ogg/StreamKinds.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {
// The splitter's own chunk for searches: a query costs what the cut's search costs.
constexpr std::int64_t SearchChunk = 16 * 1024;

// Collects the error text of a scan or search. The first report wins, so a later, more general
// failure cannot hide the cause, and fail() hands its code back for the caller to return.
class PreviewSite final : public CutSite {
public:
    HResult fail(HResult hr, const QString &message) override
    {
        if (m_message.isEmpty())
            m_message = message.isEmpty() ? messageForHResult(hr) : message;
        return hr;
    }
    bool stopRequested() const override { return false; }
    QString message() const { return m_message; }

private:
    QString m_message;
};
} // namespace

// `deciders` points into `scan.streams`, so that vector must not change once they are collected.
// The object lives on the heap, and moving its owning pointer leaves those addresses valid.
struct CutPreview::Input {
    QString fileName;
    std::shared_ptr<FileSource> source; // holds the file open
    std::shared_ptr<IAsyncReader> reader;
    std::int64_t fileSize = 0;
    OggStreamScan scan;
    // The streams that decide the start, as the splitter takes them: those that can be cut and whose kind
    // starts on key frames (the excerpt starts at the earliest of their key frames). None for sound only.
    std::vector<const OggStreamInfo *> deciders;
};

CutPreview::CutPreview() = default;
CutPreview::~CutPreview() = default;

bool CutPreview::open(const QString &inputFile)
{
    // Closing first means a failed open leaves no earlier input behind, only the failure text.
    close();
    auto input = std::make_unique<Input>();
    input->fileName = inputFile;
    input->source = std::make_shared<FileSource>();
    if (HResult hr = input->source->Load(inputFile, nullptr); hr.failed()) {
        m_failure = input->source->ErrorText().isEmpty() ? messageForHResult(hr) : input->source->ErrorText();
        return false;
    }
    const auto pins = input->source->pins();
    if (pins.empty() || QueryInterface(pins.front(), &input->reader).failed() || !input->reader) {
        m_failure = messageForHResult(E_NOINTERFACE);
        return false;
    }
    std::int64_t available = 0;
    if (HResult hr = input->reader->Length(&input->fileSize, &available); hr.failed()) {
        m_failure = messageForHResult(hr);
        return false;
    }
    if (input->fileSize <= 0) {
        m_failure = Texts::inputEmpty();
        return false;
    }
    OggPageReader pageReader(input->reader, input->fileSize, SearchChunk);
    PreviewSite site;
    OggPageIterator pages(pageReader, site, false);
    input->scan.fileStart = id3v2TagBytes(*input->reader, input->fileSize);
    HResult hr = input->scan.scanHeaders(pages);
    // The end is scanned only after the headers succeed; `hr` then holds whichever step failed
    // first.
    if (hr.succeeded())
        hr = input->scan.scanEnd(pages);
    if (hr.failed()) {
        m_failure = site.message().isEmpty() ? messageForHResult(hr) : site.message();
        return false;
    }
    // The loop must bind by reference: the address of a copy would dangle after each turn.
    for (const OggStreamInfo &s : input->scan.streams) {
        const StreamKindRow &row = *s.format->row;
        if (row.canCut && row.decidesStart)
            input->deciders.push_back(&s);
    }
    m_failure.clear();
    // Stored last, so isOpen() is true only when every step above succeeded.
    m_input = std::move(input);
    return true;
}

void CutPreview::close()
{
    m_input.reset();
    m_failure.clear();
}

bool CutPreview::isOpen() const
{
    return m_input != nullptr;
}

QString CutPreview::fileName() const
{
    return m_input ? m_input->fileName : QString();
}

REFERENCE_TIME CutPreview::duration() const
{
    return m_input ? m_input->scan.duration : 0;
}

bool CutPreview::startsOnKeyFrames() const
{
    return m_input && !m_input->deciders.empty();
}

std::optional<ExcerptPreview> CutPreview::excerpt(REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd)
{
    if (!m_input)
        return std::nullopt;
    cutStart = std::max<REFERENCE_TIME>(cutStart, 0);
    // With a 10 s input, a selection from -2 s to 15 s becomes 0 to 10 s, and one from 12 s to 15
    // s ends before it starts and gives nothing. A duration of 0 leaves the end as asked.
    if (m_input->scan.duration > 0)
        cutEnd = std::min(cutEnd, m_input->scan.duration);
    if (cutEnd <= cutStart)
        return std::nullopt;
    ExcerptPreview preview;
    preview.start = cutStart;
    preview.end = cutEnd;
    if (m_input->deciders.empty())
        return preview;

    OggPageReader pageReader(m_input->reader, m_input->fileSize, SearchChunk);
    PreviewSite site;
    OggPageIterator pages(pageReader, site, false);
    OggPageSearch search(pages, m_input->scan.streams, m_input->scan.dataStart);
    std::optional<REFERENCE_TIME> start;
    for (const OggStreamInfo *decider : m_input->deciders) {
        // Made anew for each query, since done() below reports on this search alone.
        const std::unique_ptr<CutStrategy> strategy = decider->format->row->makeCut(*decider);
        if (!strategy) {
            m_failure = messageForHResult(E_NOTIMPL);
            return std::nullopt;
        }
        // Preset to the selection's start, which stands unless the strategy writes another time.
        REFERENCE_TIME keyTime = cutStart;
        std::int64_t readFrom = m_input->scan.dataStart;
        const HResult hr = strategy->decideStart(search, site, cutStart, cutEnd, &keyTime, &readFrom);
        if (hr.failed()) {
            m_failure = site.message().isEmpty() ? messageForHResult(hr) : site.message();
            return std::nullopt;
        }
        // A picture stream that is over by the cut's start proposes no start, as in the splitter.
        if (!strategy->done())
            start = std::min(start.value_or(keyTime), keyTime);
    }
    m_failure.clear();
    // Every decider was over by the cut's start, so the selection's own start stands and
    // `keyFrameStart` stays false.
    if (!start)
        return preview;
    // The earliest proposal: after 8 s and then 7.5 s, `start` holds 7.5 s.
    preview.start = *start;
    preview.keyFrameStart = true;
    return preview;
}

QString CutPreview::failureMessage() const
{
    return m_failure;
}
