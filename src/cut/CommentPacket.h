#pragma once

// Comment packets in the layout of Vorbis comments (a vendor string and "NAME=value" fields, lengths in
// 32-bit little-endian), after a kind's own magic bytes and, for Vorbis, followed by the framing bit.

#include "cut/Comments.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct CommentPacket {
    QByteArray magic; // the bytes before the vendor string: "\x03vorbis" for Vorbis
    QString vendor;
    QStringList fields;
    bool framingBit = false;
};

// Nothing when `packet` does not start with `magic` or its lengths run past its end.
std::optional<CommentPacket> parseCommentPacket(const QByteArray &packet, const QByteArray &magic, bool framingBit);
QByteArray buildCommentPacket(const CommentPacket &comments);

// The Vorbis row's way of replacing comments: the second header (0x03 "vorbis"), rewritten with the override;
// false when it cannot be read.
bool replaceVorbisComments(std::vector<QByteArray> &headers, const CommentOverride &override);
