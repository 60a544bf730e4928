/*
 * Parses a comment packet into strings, applies an override to its fields and serialises it again.
 * Reading moves one offset through the packet and checks each length before the bytes behind it
 * are used; building recomputes the lengths from the new contents.
 */
#include "cut/CommentPacket.h"

#include <QtEndian>

namespace {
// Reads a length and requires that many bytes to follow: in a packet of 10 bytes read from 0, at
// most 6 is accepted. On success the offset stands at the first of them.
std::optional<quint32> readLength(const QByteArray &packet, qsizetype *at)
{
    if (*at + 4 > packet.size())
        return std::nullopt;
    const quint32 value = qFromLittleEndian<quint32>(packet.constData() + *at);
    *at += 4;
    if (value > quint32(packet.size() - *at))
        return std::nullopt;
    return value;
}

void appendLength(QByteArray &out, qsizetype value)
{
    char bytes[4];
    qToLittleEndian<quint32>(quint32(value), bytes);
    out.append(bytes, 4);
}

// Cuts at the first '=', so "TITLE=a=b" gives "TITLE"; a field without one is its own name.
QString fieldName(const QString &field)
{
    return field.section(QLatin1Char('='), 0, 0);
}
} // namespace

// With TITLE=A, artist=B and DATE=C, setting title=X and removing ARTIST leaves DATE=C, title=X.
// Several set fields of one name are all kept.
QStringList applyCommentOverride(const QStringList &fields, const CommentOverride &override)
{
    QStringList dropped = override.remove;
    for (const QString &field : override.set)
        dropped << fieldName(field);
    QStringList result;
    for (const QString &field : fields)
        if (!dropped.contains(fieldName(field), Qt::CaseInsensitive))
            result << field;
    return result + override.set;
}

std::optional<CommentPacket> parseCommentPacket(const QByteArray &packet, const QByteArray &magic, bool framingBit)
{
    if (!packet.startsWith(magic))
        return std::nullopt;
    CommentPacket comments;
    comments.magic = magic;
    comments.framingBit = framingBit;
    qsizetype at = magic.size();
    const std::optional<quint32> vendorLength = readLength(packet, &at);
    if (!vendorLength)
        return std::nullopt;
    comments.vendor = QString::fromUtf8(packet.constData() + at, *vendorLength);
    at += *vendorLength;
    if (at + 4 > packet.size())
        return std::nullopt;
    const quint32 count = qFromLittleEndian<quint32>(packet.constData() + at);
    at += 4;
    // The count needs no limit of its own: each field takes at least 4 bytes, so a count too large
    // ends in a failed readLength().
    for (quint32 i = 0; i < count; ++i) {
        const std::optional<quint32> length = readLength(packet, &at);
        if (!length)
            return std::nullopt;
        comments.fields << QString::fromUtf8(packet.constData() + at, *length);
        at += *length;
    }
    // Only the lowest bit of the byte after the last field matters.
    if (framingBit && (at >= packet.size() || (packet[at] & 1) == 0))
        return std::nullopt;
    return comments;
}

QByteArray buildCommentPacket(const CommentPacket &comments)
{
    QByteArray out = comments.magic;
    const QByteArray vendor = comments.vendor.toUtf8();
    appendLength(out, vendor.size());
    out += vendor;
    appendLength(out, comments.fields.size());
    for (const QString &field : comments.fields) {
        // Lengths count UTF-8 bytes, not characters: "é" is one character but two bytes.
        const QByteArray bytes = field.toUtf8();
        appendLength(out, bytes.size());
        out += bytes;
    }
    if (comments.framingBit)
        out += char(1);
    return out;
}

bool replaceVorbisComments(std::vector<QByteArray> &headers, const CommentOverride &override)
{
    if (headers.size() < 2)
        return false;
    std::optional<CommentPacket> comments = parseCommentPacket(headers[1], QByteArrayLiteral("\x03vorbis"), true);
    if (!comments)
        return false;
    comments->fields = applyCommentOverride(comments->fields, override);
    // Reached only after a successful parse, so a false return leaves the headers as they were.
    headers[1] = buildCommentPacket(*comments);
    return true;
}
