#include "cut/VorbisRangeDecoder.h"

#include "cut/RangePackets.h"

VorbisPacketDecoder::VorbisPacketDecoder(const OggStreamFormat &format)
    : m_info(format.vorbis)
{
    // The setup is complete once the scan took the three headers.
    if (!m_info || format.headers.size() < 3 || !format.headersComplete)
        return;
    // The first decoder of a setup builds its codebooks' decoding tables into it, and the others use them.
    if (vorbis_synthesis_init(&m_dsp, m_info->info()) != 0)
        return;
    vorbis_block_init(&m_dsp, &m_block);
    m_valid = true;
    m_channels = m_info->info()->channels;
    m_longBlock = vorbis_info_blocksize(m_info->info(), 1);
}

VorbisPacketDecoder::~VorbisPacketDecoder()
{
    if (m_valid) {
        vorbis_block_clear(&m_block);
        vorbis_dsp_clear(&m_dsp);
    }
}

bool VorbisPacketDecoder::decode(const unsigned char *data, long bytes, std::vector<float> &out)
{
    if (!m_valid)
        return false;
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char *>(data);
    packet.bytes = bytes;
    if (vorbis_synthesis(&m_block, &packet) != 0 || vorbis_synthesis_blockin(&m_dsp, &m_block) != 0)
        return false;
    float **pcm = nullptr;
    int samples;
    while ((samples = vorbis_synthesis_pcmout(&m_dsp, &pcm)) > 0) {
        const std::size_t at = out.size();
        out.resize(at + std::size_t(samples) * std::size_t(m_channels));
        float *to = out.data() + at;
        for (int i = 0; i < samples; ++i)
            for (int c = 0; c < m_channels; ++c)
                *to++ = pcm[c][i];
        vorbis_synthesis_read(&m_dsp, samples);
    }
    return true;
}

void VorbisPacketDecoder::restart()
{
    if (m_valid)
        vorbis_synthesis_restart(&m_dsp);
}

std::optional<std::vector<float>> decodeVorbisRange(VorbisPacketDecoder &decoder, OggFilePages &pages,
                                                    const ScannedFile &file, const OggStreamFormat &format,
                                                    std::int64_t from, std::int64_t count)
{
    if (!decoder.valid())
        return std::nullopt;
    decoder.restart();
    // A packet lasts at most half a long block: one long block back lies at least two packets before `from`,
    // the first of them only priming the decoder.
    return decodeRange<float>(
        pages, file, format, from, count, decoder.longBlock(), decoder.channels(),
        [&decoder](const RangePacket &p, std::vector<float> &out) { return decoder.decode(p.data, p.bytes, out); });
}
