#pragma once

// Decoding a range of an Ogg FLAC stream with libFLAC, for reading an excerpt back: only the frames that hold
// the range's samples, each as the cut decodes its boundary frames (decodeFlacFrame), so that a frame whose
// checksums do not hold is not decoded at all.

#include "cut/OggFileScan.h"

#include <cstdint>
#include <optional>
#include <vector>

// Samples [from, from + count) of FLAC stream `format` (granule numbering, interleaved integers; fewer at the
// stream's end). Nothing when the stream cannot be read or a frame not decoded.
std::optional<std::vector<std::int32_t>> decodeFlacRange(OggFilePages &pages, const ScannedFile &file,
                                                         const OggStreamFormat &format, std::int64_t from,
                                                         std::int64_t count);
