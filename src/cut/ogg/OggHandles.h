/*
 * Ties the C structs of libogg and libvorbis to the lifetime of a C++ object: constructors run the
 * library's init calls, destructors the clear calls, and the accessors lend the raw pointer the C
 * functions take, valid while the holder lives.
 */
#pragma once

// RAII holders of libogg and libvorbis state: each cleans up in its destructor and cannot be copied.

#include <ogg/ogg.h>
#include <vorbis/codec.h>

class OggSync {
public:
    OggSync() { ogg_sync_init(&m_state); }
    ~OggSync() { ogg_sync_clear(&m_state); }
    // A copy would share the buffers the struct points to, and both destructors would free them.
    OggSync(const OggSync &) = delete;
    OggSync &operator=(const OggSync &) = delete;
    ogg_sync_state *get() { return &m_state; }

private:
    ogg_sync_state m_state;
};

class OggStream {
public:
    explicit OggStream(int serial) { ogg_stream_init(&m_state, serial); }
    ~OggStream() { ogg_stream_clear(&m_state); }
    OggStream(const OggStream &) = delete;
    OggStream &operator=(const OggStream &) = delete;
    ogg_stream_state *get() { return &m_state; }

private:
    ogg_stream_state m_state;
};

class VorbisInfo {
public:
    VorbisInfo()
    {
        vorbis_info_init(&m_info);
        vorbis_comment_init(&m_comment);
    }
    ~VorbisInfo()
    {
        // The reverse of the constructor's order: libvorbis wants vorbis_info_clear called last.
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
    }
    VorbisInfo(const VorbisInfo &) = delete;
    VorbisInfo &operator=(const VorbisInfo &) = delete;
    vorbis_info *info() { return &m_info; }
    const vorbis_info *info() const { return &m_info; }
    vorbis_comment *comment() { return &m_comment; }

private:
    vorbis_info m_info;
    vorbis_comment m_comment;
};
