#pragma once

#include "core/MediaTime.h"

#include <QString>

#include <vector>

struct CutPiece;

// What reading an excerpt back found.
struct VerifyResult {
    bool checked = false; // the excerpt was read back
    QString mismatch;     // the user's text of what differs; empty when the excerpt is right
    bool ok() const { return checked && mismatch.isEmpty(); }
};

// Reads the excerpt of [cutStart, cutEnd) of `input` back, as the cut wrote it, and compares it with the input:
// every page's checksum and framing (no byte between pages), the streams and their serials (the input's, less
// those an excerpt leaves out), each stream's page numbers without a gap and its end-of-stream page last, each
// stream's duration against the range (Vorbis, Opus and FLAC to the sample), and, for each audio stream, the
// sound of its first and last 100 ms against the input's: Vorbis decoded with libvorbis and FLAC with libFLAC,
// bit for bit; Opus with libopus, each side from the same packet 80 ms before, within OpusMinAgreementDb. The
// mismatch names the first thing that differs; a file that cannot be read is a mismatch too. The cost depends
// on the excerpt's size, not on where it lies in the input: the input is searched by bisection, and only the
// packets the comparisons need are decoded.
VerifyResult verifyExcerpt(const QString &input, const QString &excerpt, REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd);

// The same for an excerpt written as a chain, link by link: the excerpt's links one for each piece, each
// against the part of the input's link it was cut from (the streams with the serials the piece gave them).
VerifyResult verifyChainedExcerpt(const QString &input, const QString &excerpt, const std::vector<CutPiece> &pieces);
