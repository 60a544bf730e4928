#pragma once

// How one stream of a cut chooses its packets: one strategy per stream kind (the row's makeCut), owning the
// rules of the excerpt's start and end for that kind. The splitter plans every stream's start (where in the
// file its reading must begin), then hands each its data packets in order with their own granule positions;
// the strategy passes on what the excerpt needs, with the segment that tells the multiplexer how to rebase
// and trim, and says when it is done.
//
// A kind that needs packets before its start (a decoder pre-roll) keeps them back in packet() until it
// knows what follows; a kind that must rewrite a header or re-encode a boundary does it in what it hands on;
// a kind whose pictures start on key frames proposes a start (decideStart): the earliest proposal is the start
// of every stream.

#include "core/HResult.h"
#include "core/MediaTime.h"
#include "cut/ogg/Granule.h"
#include "cut/ogg/PagePackets.h"
#include "cut/ogg/StreamKinds.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CutSite;
class OggPageSearch;

// Where a stream's chosen packets go: the splitter's output pin, or a test's recorder.
class CutOutput {
public:
    // Once, before the first packet: the granule position (input numbering) that becomes 0 of the output,
    // the last one the output may reach (nothing: no end trim), and the excerpt's own header packets for a
    // kind whose row rewritesHeaders (empty: the input's).
    virtual HResult startSegment(std::int64_t granuleBase, Granule::Position granuleEnd,
                                 std::vector<QByteArray> headers = {})
        = 0;
    // A packet with its own granule position and duration; a preroll packet only prepares the decoder.
    virtual HResult deliver(const unsigned char *data, std::size_t size, std::int64_t granule, std::int64_t duration,
                            bool preroll)
        = 0;

protected:
    ~CutOutput() = default;
};

class CutStrategy {
public:
    enum class Phase {
        Seeking, // before the range
        Holding, // keeping packets back until the next one shows what they are
        Running, // delivering
        Done,    // reached the end of the range or of the stream
    };

    explicit CutStrategy(const OggStreamInfo &stream)
        : m_stream(stream)
    {
    }
    virtual ~CutStrategy() = default;
    CutStrategy(const CutStrategy &) = delete;
    CutStrategy &operator=(const CutStrategy &) = delete;

    // Only for a kind whose row decidesStart: the start time this stream proposes for a cut of [cutStart,
    // cutEnd), and the offset from which reading gives this stream whole from there; done() when it has
    // nothing in the range (and proposes nothing). plan() follows with the start taken.
    virtual HResult decideStart(OggPageSearch &search, CutSite &site, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd,
                                REFERENCE_TIME *start, std::int64_t *readFrom);
    // Only after decideStart, when several streams decided and `start`, another's, is the earliest: the
    // excerpt's time 0 lies there, while this stream still starts on its own key frame.
    virtual void shareStart(REFERENCE_TIME start);
    // Sets the stream's range [start, end) and says from where reading must begin for it: nothing when the
    // stream sets no bound (it takes what the others' reading brings, or it has nothing to give: then done()).
    virtual HResult plan(OggPageSearch &search, CutSite &site, REFERENCE_TIME start, REFERENCE_TIME end,
                         std::optional<std::int64_t> *readFrom)
        = 0;
    // The stream's next data packet.
    virtual HResult packet(const CutPacket &packet, CutOutput &out) = 0;
    // The stream ends (its last page, or the end of the reading): what is held back goes out.
    virtual HResult end(CutOutput &out);
    // A page of the stream was missing before the range began: what was kept from before it is forgotten.
    virtual void hole() { }

    Phase phase() const { return m_phase; }
    bool done() const { return m_phase == Phase::Done; }
    bool holding() const { return m_phase == Phase::Holding; }
    // The granule position the stream's segment starts from when it ends without having delivered anything.
    std::int64_t startGranule() const { return m_startGranule; }

protected:
    const OggStreamFormat &format() const { return *m_stream.format; }

    const OggStreamInfo &m_stream;
    Phase m_phase = Phase::Seeking;
    std::int64_t m_startGranule = 0;
};

std::unique_ptr<CutStrategy> makeVorbisCut(const OggStreamInfo &stream);
std::unique_ptr<CutStrategy> makeOpusCut(const OggStreamInfo &stream);
std::unique_ptr<CutStrategy> makeFlacCut(const OggStreamInfo &stream);
std::unique_ptr<CutStrategy> makeOgmVideoCut(const OggStreamInfo &stream);
std::unique_ptr<CutStrategy> makeOgmAudioCut(const OggStreamInfo &stream);
std::unique_ptr<CutStrategy> makeOgmTextCut(const OggStreamInfo &stream);
std::unique_ptr<CutStrategy> makeTheoraCut(const OggStreamInfo &stream);
