#pragma once

#include <QString>

// The proposed name of an excerpt of fileName: in the same directory, built from the localizable phrase
// "Excerpt|from" and the input's name, the first of "Excerpt from N", "Excerpt (1) from N" ...
// "Excerpt (19) from N" that names no existing file (a directory does not count); "Excerpt (20) from N"
// when all of those exist; fileName itself when it names no existing file. Opens and changes nothing.
QString SuggestExcerptName(const QString &fileName);
// The same proposal with its candidates in another directory (the folder the last excerpt went to).
QString SuggestExcerptNameIn(const QString &directory, const QString &fileName);

// The n-th of those candidates in `directory` whether it exists or not: n = 0 is "Excerpt from N", n >= 1
// "Excerpt (n) from N". A batch of excerpts counts on past 20 with it.
QString ExcerptNameCandidate(const QString &directory, const QString &fileName, unsigned n);

// The directory part of a path, up to and including its last separator, and the name part after it.
QString ExtractFilePath(const QString &fileName);
QString ExtractFileName(const QString &fileName);
