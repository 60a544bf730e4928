#pragma once

// The comment header of an excerpt's streams: the one header that a cut may change, to give each track of a
// split its own tags. Fields are "NAME=value", names compared without regard to case.

#include <QStringList>

struct CommentOverride {
    QStringList set;    // each replaces every field of its name
    QStringList remove; // names of fields to leave out
    bool isEmpty() const { return set.isEmpty() && remove.isEmpty(); }
};

// The fields after the override: the kept ones in their order, then the set ones.
QStringList applyCommentOverride(const QStringList &fields, const CommentOverride &override);
