#pragma once

// The Ogg splitter (CLSID_OggSplitter). Its input pin takes a random-access file (the source's
// IAsyncReader); once connected it has identified every logical stream and offers one output pin per stream
// it delivers (every stream that can be cut when "EnableAllStreams" is 1, else the first video and the first
// audio stream). A stream that cannot be cut fails the input connection with a message naming it.
//
// Seeking any output pin (IMediaSeeking::SetPositions) sets the range of the whole filter. Streaming finds
// the start by bisection over page granule positions and delivers, per stream, exactly the packets the
// range needs with their own granule positions (see OggSplitter.cpp for the rules of each kind).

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

    struct StreamInfo {
        std::shared_ptr<OggStreamFormat> format;
        bool delivered = false;      // has an output pin
        std::int64_t firstGranule = -1; // first data page's granule position, and its offset
        std::int64_t firstGranuleOffset = -1;
        std::int64_t lastGranule = -1;  // last page's granule position, and its offset
        std::int64_t lastGranuleOffset = -1;
    };

private:
    class InputPin;
    class OutputPin;
    struct CutStream;

    HResult parseHeaders(OggPageReader &reader);
    HResult scanEnd(OggPageReader &reader);
    HResult cut(OggPageReader &reader, OggPageReader &search);
    HResult lastPageAtOrBefore(OggPageReader &search, const StreamInfo &stream, std::int64_t target, std::int64_t *offset,
                               std::int64_t *previous = nullptr, bool *ownPacket = nullptr);
    HResult pageGranuleAt(OggPageReader &search, int serial, std::int64_t offset, std::int64_t *granule);
    HResult findKeyFrame(OggPageReader &search, const StreamInfo &video, REFERENCE_TIME cutStart,
                         std::int64_t *keyGranule, std::int64_t *keyOffset);
    StreamInfo *streamBySerial(int serial);

    std::shared_ptr<InputPin> m_input;
    std::vector<std::shared_ptr<OutputPin>> m_outputs;
    std::shared_ptr<IAsyncReader> m_reader;
    std::vector<StreamInfo> m_streams;
    std::int64_t m_fileSize = 0;
    std::int64_t m_dataStart = 0;
    REFERENCE_TIME m_duration = 0;
    bool m_enableAllStreams = false;
    std::atomic<REFERENCE_TIME> m_start{0};
    std::atomic<REFERENCE_TIME> m_stop{0};
};
