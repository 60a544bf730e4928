#pragma once

// The Ogg splitter (CLSID_OggSplitter). Its input pin takes a random-access file (the source's
// IAsyncReader); once connected it has identified every logical stream and offers one output pin per stream
// it delivers (every stream that can be cut when "EnableAllStreams" is 1, else the first video and the first
// audio stream). A stream that cannot be cut fails the input connection with a message naming it.
//
// Seeking any output pin (IMediaSeeking::SetPositions) sets the range of the whole filter. Streaming finds
// the start by bisection over page granule positions and delivers, per stream, exactly the packets the
// range needs with their own granule positions. The parts: the scan of the input (OggStreamScan), the page
// search (OggPageSearch), and per stream the cut strategy of its kind (cut/ogg/CutStrategy.h), which owns the
// rules of the excerpt's start and end.

#include "cut/graph/BaseFilter.h"
#include "cut/ogg/StreamKinds.h"

#include <atomic>
#include <memory>
#include <vector>

class OggPageReader;

class OggSplitter final : public BaseFilter, public IPropertyBag, public IStreamingSource {
public:
    OggSplitter();
    ~OggSplitter() override;

    HResult Read(const QString &name, QVariant *value) override;
    HResult Write(const QString &name, const QVariant &value) override;
    HResult Pause() override;
    HResult Stream() override;

    // Called by the input pin.
    HResult connectInput(const std::shared_ptr<IAsyncReader> &reader);
    void disconnectInput();

    // Shared by the output pins' IMediaSeeking.
    void setRange(REFERENCE_TIME start, REFERENCE_TIME stop);
    void range(REFERENCE_TIME *start, REFERENCE_TIME *stop) const;
    REFERENCE_TIME duration() const { return m_duration; }

private:
    class InputPin;
    class OutputPin;
    class ConnectSite;
    class StreamingSite;
    struct CutStream;

    HResult cut(OggPageReader &reader, OggPageReader &search);

    std::shared_ptr<InputPin> m_input;
    std::vector<std::shared_ptr<OutputPin>> m_outputs;
    std::shared_ptr<IAsyncReader> m_reader;
    std::vector<OggStreamInfo> m_streams;
    std::int64_t m_fileSize = 0;
    std::int64_t m_dataStart = 0;
    REFERENCE_TIME m_duration = 0;
    bool m_enableAllStreams = false;
    std::atomic<REFERENCE_TIME> m_start{0};
    std::atomic<REFERENCE_TIME> m_stop{0};
};
