#pragma once

#include "core/MediaTime.h"

#include <QString>

#include <memory>
#include <optional>

// What Save As would write for a selection, found without writing anything: where the excerpt really starts
// and how long it is. A sound-only input is cut to the sample, so its excerpt starts at the selection's start;
// an input with pictures (OGM, Theora) starts at the key frame the cut must start from, found as the cut finds
// it (the splitter's scan of the input, then the picture stream's own choice of the start by a bisection over
// the page granule positions). It reads the headers and the end of the file once, then a few pages per query.
//
// Not thread-safe; one thread uses an object.
struct ExcerptPreview {
    REFERENCE_TIME start = 0;   // in the input's time: the selection's start, or the key frame before it
    REFERENCE_TIME end = 0;     // the selection's end, within the file
    bool keyFrameStart = false; // a picture stream chose the start

    REFERENCE_TIME duration() const { return end - start; }
};

class CutPreview {
public:
    CutPreview();
    ~CutPreview();
    CutPreview(const CutPreview &) = delete;
    CutPreview &operator=(const CutPreview &) = delete;

    // Reads the input's streams and length as a cut of it would; false (failureMessage() says why) for an
    // input the cut would refuse.
    bool open(const QString &inputFile);
    void close();
    bool isOpen() const;
    QString fileName() const;
    // The input's length as the cut sees it.
    REFERENCE_TIME duration() const;
    // Whether a picture stream chooses where excerpts start.
    bool startsOnKeyFrames() const;

    // The excerpt of [cutStart, cutEnd) (cutStart below 0 counts as 0): nothing for an empty selection, a
    // closed object, or a search that fails on damaged data (failureMessage()).
    std::optional<ExcerptPreview> excerpt(REFERENCE_TIME cutStart, REFERENCE_TIME cutEnd);

    QString failureMessage() const;

private:
    struct Input;
    std::unique_ptr<Input> m_input;
    QString m_failure;
};
