#pragma once

// One input of the cut fuzzer, shared by the fuzzer and the regression test that replays its findings: the
// bytes of an input file followed by eight bytes that choose the cut range.

#include "core/MediaTime.h"

#include <QByteArray>
#include <QString>

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <map>

struct FuzzCutCase {
    QByteArray file;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = MediaTime::Second;
};

inline constexpr std::size_t FuzzRangeBytes = 8;

// Sets the checksum of every page that the bytes hold whole, so that changed bytes reach the packet parsers
// instead of making the page one with a bad checksum. Bytes between pages are left as they are.
inline void fixPageChecksums(QByteArray &bytes)
{
    qsizetype at = 0;
    while ((at = bytes.indexOf("OggS", at)) >= 0) {
        const qsizetype headerEnd = at + 27;
        if (headerEnd > bytes.size())
            break;
        const int segments = static_cast<unsigned char>(bytes[at + 26]);
        if (headerEnd + segments > bytes.size())
            break;
        qsizetype bodySize = 0;
        for (int i = 0; i < segments; ++i)
            bodySize += static_cast<unsigned char>(bytes[headerEnd + i]);
        const qsizetype bodyStart = headerEnd + segments;
        if (bodyStart + bodySize > bytes.size()) {
            ++at;
            continue;
        }
        unsigned char *base = reinterpret_cast<unsigned char *>(bytes.data());
        ogg_page page{base + at, long(bodyStart - at), base + bodyStart, long(bodySize)};
        ogg_page_checksum_set(&page);
        at = bodyStart + bodySize;
    }
}

// The last eight bytes are two little-endian 32-bit numbers: the start within the first 10 s in 100-ns units
// (the top bit set: anywhere up to about 7 minutes), and the length up to 10 s (the top bit set: every page's
// checksum is made right first). Shorter inputs are all file.
inline FuzzCutCase fuzzCutCase(const std::uint8_t *data, std::size_t size)
{
    FuzzCutCase result;
    if (size < FuzzRangeBytes) {
        result.file = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
        return result;
    }
    const std::size_t fileSize = size - FuzzRangeBytes;
    result.file = QByteArray(reinterpret_cast<const char *>(data), qsizetype(fileSize));
    const auto word = [&](std::size_t at) {
        const std::uint8_t *p = data + fileSize + at;
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    };
    const std::uint32_t a = word(0);
    const std::uint32_t b = word(4);
    result.start = (a & 0x80000000u) ? REFERENCE_TIME(a & 0x7fffffffu) * 2 : REFERENCE_TIME(a % 100'000'000u);
    result.end = result.start + REFERENCE_TIME((b & 0x7fffffffu) % 100'000'000u) + 1;
    if (b & 0x80000000u)
        fixPageChecksums(result.file);
    return result;
}

// The eight range bytes that make fuzzCutCase choose [start, start + length) (start below 10 s, length 1 ..
// 10 s in 100-ns units), with or without checksum repair: what the corpus builder appends to a sample file.
inline QByteArray fuzzRangeBytes(std::uint32_t start, std::uint32_t length, bool fixChecksums = false)
{
    QByteArray bytes(int(FuzzRangeBytes), '\0');
    const std::uint32_t words[2] = {start, (length - 1) | (fixChecksums ? 0x80000000u : 0u)};
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i)
            bytes[w * 4 + i] = char((words[w] >> (8 * i)) & 0xff);
    return bytes;
}

// What a complete excerpt must be at least: nothing but whole pages with good checksums, every logical stream
// beginning with its BOS page and ending with its EOS page, nothing after a stream's EOS, and per stream granule
// positions that are never negative (but -1, "none") and never run backwards. Empty when it is.
inline QString checkExcerptFraming(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("the excerpt is empty");
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char *buffer = ogg_sync_buffer(&sync, long(bytes.size()));
    memcpy(buffer, bytes.constData(), std::size_t(bytes.size()));
    ogg_sync_wrote(&sync, long(bytes.size()));
    QString problem;
    std::map<int, bool> ended; // serial -> EOS seen
    std::map<int, std::int64_t> granules; // serial -> latest granule position
    bool dataSeen = false;
    ogg_page page;
    long consumed = 0;
    for (;;) {
        const int result = ogg_sync_pageout(&sync, &page);
        if (result == 0)
            break;
        if (result < 0) {
            problem = QStringLiteral("bytes that are not a page at offset %1").arg(consumed);
            break;
        }
        consumed += page.header_len + page.body_len;
        const int serial = ogg_page_serialno(&page);
        const auto it = ended.find(serial);
        if (ogg_page_bos(&page)) {
            if (it != ended.end() || dataSeen) {
                problem = QStringLiteral("a BOS page of stream %1 after the first pages").arg(serial);
                break;
            }
            ended[serial] = false;
        } else {
            dataSeen = true;
            if (it == ended.end()) {
                problem = QStringLiteral("a page of stream %1 that has no BOS page").arg(serial);
                break;
            }
            if (it->second) {
                problem = QStringLiteral("a page of stream %1 after its EOS page").arg(serial);
                break;
            }
        }
        if (const std::int64_t g = ogg_page_granulepos(&page); g != -1) {
            if (g < 0 || (granules.count(serial) && g < granules[serial])) {
                problem = QStringLiteral("granule position %1 of stream %2 after %3").arg(g).arg(serial).arg(granules[serial]);
                break;
            }
            granules[serial] = g;
        }
        if (ogg_page_eos(&page))
            ended[serial] = true;
    }
    if (problem.isEmpty() && consumed != bytes.size())
        problem = QStringLiteral("%1 bytes after the last page").arg(bytes.size() - consumed);
    if (problem.isEmpty()) {
        for (const auto &[serial, eos] : ended)
            if (!eos) {
                problem = QStringLiteral("stream %1 has no EOS page").arg(serial);
                break;
            }
    }
    ogg_sync_clear(&sync);
    return problem;
}
