// Segment sources of a batch: cue sheets (frames converted to 100-ns units), chapter comments, segments files,
// typed ranges and split points, the overlap check, track tags, name patterns and silences.

#include "core/Chapters.h"
#include "core/CueSheet.h"
#include "core/SegmentList.h"
#include "core/Texts.h"

#include <QTest>

// One second in 100-ns units, 10'000'000 of them, so an expected time can be written as a sum: 60
// * S + 5'000'000 is 00:01:00.500.
constexpr REFERENCE_TIME S = MediaTime::Second;

// Qt Test runs each private slot as a test. A slot named X_data runs before X and fills a table,
// and X then runs once per row, reading the row with QFETCH by column name and type. Column names
// and types must therefore agree between the two.
class TestSegmentList : public QObject {
    Q_OBJECT
private slots:
    void cueFramesLandOnTheirSample_data();
    void cueFramesLandOnTheirSample();
    void cueSheet();
    void badCueSheets_data();
    void badCueSheets();
    void chapters_data();
    void chapters();
    void segmentsFile_data();
    void segmentsFile();
    void overlaps_data();
    void overlaps();
    void namePattern_data();
    void namePattern();
    void silences_data();
    void silences();
};

void TestSegmentList::cueFramesLandOnTheirSample_data()
{
    QTest::addColumn<int>("rate");
    // At 8000 and 32000 Hz a cue frame is not a whole number of samples (8000 / 75 = 106.67), so
    // the rounding is put to the test there. The other rates divide by 75 evenly.
    for (const int rate : {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 192000})
        QTest::addRow("%d Hz", rate) << rate;
}

void TestSegmentList::cueFramesLandOnTheirSample()
{
    QFETCH(int, rate);
    // The cut's first sample at a time t is floor(t * rate / 10^7): at a frame's time it must be the frame's own.
    for (std::int64_t frames = 0; frames < 75 * 60 * 80; frames += 7) {
        // A cue frame lasts 10^7 / 75 = 133'333.33 units, so its time has to be rounded up. Frame
        // 1 at 44100 Hz begins at sample 588: 133'334 units give 588.003, which floors to 588,
        // while 133'333 would give 587.999 and land on sample 587. Steps of 7 frames pass through
        // all 75 frame positions within a second.
        const REFERENCE_TIME t = cueFrameTime(frames);
        // Both sides are multiplied by 3 to stay in whole numbers, since a frame is exactly
        // 400'000 / 3 units. For frame 1 this compares 400'002 with 400'000.
        QVERIFY(t * 3 >= frames * 400'000);      // never before the frame
        QVERIFY(t * 3 - frames * 400'000 < 3);   // and less than 100 ns after it
        // At 80 minutes and 192000 Hz the product is about 9.2 * 10^15, which fits in 64 bits.
        const std::int64_t sample = t * rate / S;
        QCOMPARE(sample, frames * rate / 75);
    }
}

void TestSegmentList::cueSheet()
{
    // The sheet starts with a UTF-8 byte order mark and has CRLF line ends. The escape \xBF ends
    // there only because R is no hex digit; a text starting with A to F would be swallowed by it.
    const QByteArray text = "\xEF\xBB\xBFREM GENRE Live\r\nREM DATE 1999\r\nPERFORMER \"The Band\"\r\n"
                            "TITLE \"Live at the Hall\"\r\nFILE \"concert.ogg\" WAVE\r\n"
                            "  TRACK 01 AUDIO\r\n    TITLE \"Opening\"\r\n    INDEX 01 00:00:00\r\n"
                            "  TRACK 02 AUDIO\r\n    TITLE \"Song Two\"\r\n    PERFORMER \"Guest\"\r\n"
                            "    INDEX 00 03:58:70\r\n    INDEX 01 04:00:01\r\n"
                            "  TRACK 03 AUDIO\r\n    FLAGS DCP\r\n    INDEX 01 61:30:74\r\n";
    QString error;
    const std::optional<CueSheet> sheet = parseCueSheet(text, &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->file, QStringLiteral("concert.ogg"));
    QCOMPARE(sheet->date, QStringLiteral("1999"));
    QCOMPARE(int(sheet->tracks.size()), 3);
    QCOMPARE(sheet->tracks[1].start, cueFrameTime(4 * 60 * 75 + 1)); // INDEX 00 moves nothing
    // 04:00:01 is four minutes and one frame, and that frame's 133'333.33 units are rounded up.
    QCOMPARE(sheet->tracks[1].start, 240 * S + 133'334);
    // Minutes may go past 59, as a sheet has no hours field, and 74 is the last valid frame
    // number. The start is frame 3690 * 75 + 74 = 276'824.
    QCOMPARE(sheet->tracks[2].start, cueFrameTime((61 * 60 + 30) * 75 + 74));

    const std::vector<Segment> segments = cueSegments(*sheet);
    QCOMPARE(int(segments.size()), 3);
    // Each track ends where the next one starts. The sheet does not tell the length of the audio,
    // so the last segment stays open.
    QCOMPARE(segments[0].end, std::optional<REFERENCE_TIME>(segments[1].start));
    QVERIFY(!segments[2].end);
    // A track's own PERFORMER wins, and a track without one takes the PERFORMER given before the
    // first TRACK.
    QCOMPARE(segments[1].performer, QStringLiteral("Guest"));
    QCOMPARE(segments[2].performer, QStringLiteral("The Band"));
    // The arguments 2 and 3 are the track's number and the track count. The lists are compared
    // element by element, so the order of the tags is checked too.
    QCOMPARE(trackComments(segments[1], 2, 3),
             QStringList({QStringLiteral("TITLE=Song Two"), QStringLiteral("ARTIST=Guest"),
                          QStringLiteral("ALBUM=Live at the Hall"), QStringLiteral("DATE=1999"),
                          QStringLiteral("TRACKNUMBER=2"), QStringLiteral("TRACKTOTAL=3")}));
    // Latin-1 text is read as such.
    const std::optional<CueSheet> latin = parseCueSheet("TRACK 01 AUDIO\nTITLE \"Caf\xE9\"\nINDEX 01 00:00:00\n", &error);
    // The byte E9 followed by a quote is not valid UTF-8, which is what tells the two encodings
    // apart. The sheet also shows that a missing FILE line is no error.
    QVERIFY(latin);
    QCOMPARE(latin->tracks[0].title, QStringLiteral("Caf\u00e9"));
}

void TestSegmentList::badCueSheets_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray("REM nothing\n") << Texts::cueLine(1, Texts::cueNoTracks());
    QTest::newRow("index before track") << QByteArray("FILE \"a.ogg\" WAVE\nINDEX 01 00:00:00\n")
                                        << Texts::cueLine(2, Texts::cueIndexOutsideTrack());
    // A second has frames 00 to 74, so 75 is refused and not carried over into the next second.
    QTest::newRow("75 frames") << QByteArray("TRACK 01 AUDIO\nINDEX 01 00:01:75\n")
                               << Texts::cueLine(2, Texts::cueBadTime(QStringLiteral("00:01:75")));
    QTest::newRow("60 seconds") << QByteArray("TRACK 01 AUDIO\nINDEX 01 00:60:00\n")
                                << Texts::cueLine(2, Texts::cueBadTime(QStringLiteral("00:60:00")));
    QTest::newRow("track without index") << QByteArray("TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nTRACK 03 AUDIO\n")
                                         << Texts::cueLine(4, Texts::cueTrackWithoutIndex(2));
    QTest::newRow("last track without index") << QByteArray("TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n")
                                              << Texts::cueLine(3, Texts::cueTrackWithoutIndex(2));
    // 00:59:74 is a single frame before 01:00:00.
    QTest::newRow("starts go back") << QByteArray("TRACK 01 AUDIO\nINDEX 01 01:00:00\nTRACK 02 AUDIO\nINDEX 01 00:59:74\n")
                                    << Texts::cueLine(4, Texts::cueOutOfOrder());
    // The number is checked on the TRACK line itself, before the track has an index.
    QTest::newRow("numbers go back") << QByteArray("TRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n")
                                     << Texts::cueLine(3, Texts::cueOutOfOrder());
    QTest::newRow("bad track") << QByteArray("TRACK X AUDIO\n") << Texts::cueLine(1, Texts::cueBadTrack(QStringLiteral("X AUDIO")));
    QTest::newRow("two files") << QByteArray("FILE \"a.ogg\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"b.ogg\" WAVE\n")
                               << Texts::cueLine(4, Texts::cueSeveralFiles());
}

void TestSegmentList::badCueSheets()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QString found;
    QVERIFY(!parseCueSheet(text, &found));
    QCOMPARE(found, error);
}

void TestSegmentList::chapters_data()
{
    QTest::addColumn<QStringList>("comments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QList<qint64>>("starts");
    QTest::addColumn<QStringList>("names");
    // The result is sorted by chapter although CHAPTER002 comes first here, keys match in either
    // case, and comments that are no chapters are passed over.
    QTest::newRow("named, out of order in the header")
        << QStringList({QStringLiteral("TITLE=x"), QStringLiteral("CHAPTER002=00:01:00.500"), QStringLiteral("chapter002name=Two"),
                        QStringLiteral("CHAPTER001=00:00:00.000"), QStringLiteral("CHAPTER001NAME=One")})
        << QString() << QList<qint64>({0, 60 * S + 5'000'000}) << QStringList({QStringLiteral("One"), QStringLiteral("Two")});
    // A chapter without a NAME comment is valid and gets an empty name. One millisecond is 10'000
    // units.
    QTest::newRow("no name, hours") << QStringList({QStringLiteral("CHAPTER01=01:00:00.001")}) << QString()
                                    << QList<qint64>({3600 * S + 10'000}) << QStringList({QString()});
    // A header without chapters is an error, not an empty list.
    QTest::newRow("none") << QStringList({QStringLiteral("TITLE=x")}) << Texts::chaptersNone() << QList<qint64>() << QStringList();
    QTest::newRow("bad time") << QStringList({QStringLiteral("CHAPTER001=soon")})
                              << Texts::chapterBadTime(QStringLiteral("CHAPTER001")) << QList<qint64>() << QStringList();
    // Starts must rise strictly: two chapters at 10 s would leave the first with no length.
    QTest::newRow("not rising") << QStringList({QStringLiteral("CHAPTER001=00:00:10.000"), QStringLiteral("CHAPTER002=00:00:10.000")})
                                << Texts::chaptersOutOfOrder() << QList<qint64>() << QStringList();
}

void TestSegmentList::chapters()
{
    QFETCH(QStringList, comments);
    QFETCH(QString, error);
    QFETCH(QList<qint64>, starts);
    QFETCH(QStringList, names);
    QString found;
    const auto chapters = parseChapterComments(comments, &found);
    QCOMPARE(found, error);
    // A result and an error exclude each other, so callers may test either one.
    QCOMPARE(chapters.has_value(), error.isEmpty());
    if (!chapters)
        return;
    QList<qint64> gotStarts;
    QStringList gotNames;
    for (const Chapter &chapter : *chapters) {
        gotStarts << chapter.start;
        gotNames << chapter.name;
    }
    QCOMPARE(gotStarts, starts);
    QCOMPARE(gotNames, names);
    // Times and names are both counted: in the first row that is 4 of the 5 comments. The filter
    // looks for the word anywhere in a comment, so a good row must not have it in a title or a
    // chapter name.
    QCOMPARE(chapterCommentNames(comments).size(), comments.filter(QStringLiteral("CHAPTER"), Qt::CaseInsensitive).size());
}

void TestSegmentList::segmentsFile_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("count");
    // Spaces around the fields are dropped and those within a name are kept, so the second name
    // comes out as "Part  two" with both inner spaces.
    QTest::newRow("names, comments, blank lines, CRLF")
        << QStringLiteral("# intro\r\n0 10 The Intro\r\n\r\n  1:00   1:30.5  Part  two \r\n") << QString() << 2;
    QTest::newRow("no end") << QStringLiteral("0 10\n20\n") << Texts::cutSegmentsLine(2, Texts::cutSegmentsLineForm()) << 0;
    // The blank first line still counts, which makes the bad line number 2.
    QTest::newRow("end before start") << QStringLiteral("\n10 5 x\n") << Texts::cutSegmentsLine(2, Texts::cutSegmentsLineForm()) << 0;
}

void TestSegmentList::segmentsFile()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(int, count);
    QString found;
    const auto segments = parseSegmentsFile(text, &found);
    QCOMPARE(found, error);
    // The checks below hold the values of the one good row. Another good row would need columns of
    // its own for them.
    if (!error.isEmpty())
        return;
    QCOMPARE(int(segments->size()), count);
    QCOMPARE(segments->at(0).title, QStringLiteral("The Intro"));
    QCOMPARE(segments->at(1).title, QStringLiteral("Part  two"));
    QCOMPARE(segments->at(1).end, std::optional<REFERENCE_TIME>(90 * S + 5'000'000));
}

void TestSegmentList::overlaps_data()
{
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QString>("error");
    // A range does not include its end, so 0-10 and 0:10-0:20 share nothing. They are also given
    // in reverse, which is no error.
    QTest::newRow("touching") << QStringList({QStringLiteral("0:10-0:20"), QStringLiteral("0-10")}) << QString();
    // The numbers are 1-based places in the list as typed. By start time the clashing ranges would
    // be second and third, but the message must name 1 and 3.
    QTest::newRow("overlapping, named as given")
        << QStringList({QStringLiteral("50-60"), QStringLiteral("0-10"), QStringLiteral("55-70")})
        << Texts::cutOverlappingRanges(1, 3);
    QTest::newRow("inside") << QStringList({QStringLiteral("0-100"), QStringLiteral("10-20")}) << Texts::cutOverlappingRanges(1, 2);
    QTest::newRow("beyond the end") << QStringList({QStringLiteral("0-10"), QStringLiteral("120-130")}) << Texts::cutRangeBeyondEnd(2);
}

void TestSegmentList::overlaps()
{
    QFETCH(QStringList, ranges);
    QFETCH(QString, error);
    std::vector<Segment> segments;
    for (const QString &range : ranges) {
        QString parseError;
        const auto segment = parseRangeText(range, &parseError);
        QVERIFY2(segment, qPrintable(parseError));
        segments.push_back(*segment);
    }
    // An empty optional means that the segments are fine, and value_or turns it into the empty
    // text of the good rows. The audio is taken to be 100 s long.
    QCOMPARE(closeAndCheckSegments(segments, 100 * S).value_or(QString()), error);

    QString splitError;
    const auto split = segmentsFromSplitPoints(u"10,1:00", &splitError);
    QVERIFY(split);
    std::vector<Segment> parts = *split;
    QVERIFY(!closeAndCheckSegments(parts, 100 * S));
    // The split points are read without knowing the duration, so it is the check that gives the
    // last part its end of 100 s. This is why it takes a list it can change, here a copy.
    QCOMPARE(parts.back().end, std::optional<REFERENCE_TIME>(100 * S));
    // Split points must rise, and a split at 0 is refused as it would make an empty first part.
    QVERIFY(!segmentsFromSplitPoints(u"10,5", &splitError));
    QVERIFY(!segmentsFromSplitPoints(u"0,5", &splitError));
}

void TestSegmentList::namePattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("name");
    // The slash in AC/DC becomes a dash, since it would otherwise split the file name into a
    // directory and a file. The dot in Live.set stays.
    QTest::newRow("all fields") << QStringLiteral("%b - %n - %t.%e") << QString() << QStringLiteral("Live.set - 007 - AC-DC.ogg");
    QTest::newRow("percent") << QStringLiteral("100%% %n") << QString() << QStringLiteral("100% 007");
    QTest::newRow("unknown") << QStringLiteral("%n %y") << Texts::cutUnknownPatternField(QStringLiteral("%y")) << QString();
    QTest::newRow("trailing percent") << QStringLiteral("%n%") << Texts::cutUnknownPatternField(QStringLiteral("%")) << QString();
}

void TestSegmentList::namePattern()
{
    QFETCH(QString, pattern);
    QFETCH(QString, error);
    QFETCH(QString, name);
    // The pattern is checked before it is expanded, and only patterns that pass reach
    // expandNamePattern.
    QCOMPARE(checkNamePattern(pattern).value_or(QString()), error);
    if (!error.isEmpty())
        return;
    // Number 7 beside a 120 is expected as 007, so that names sort in track order.
    NameFields fields{7, 120, QStringLiteral("AC/DC"), QStringLiteral("Live.set"), QStringLiteral("ogg")};
    QCOMPARE(expandNamePattern(pattern, fields), name);
}

void TestSegmentList::silences_data()
{
    QTest::addColumn<QString>("shape"); // one character per 10 ms window: '#' sound, '.' silence
    QTest::addColumn<int>("minWindows");
    QTest::addColumn<QList<int>>("bounds"); // start and end windows of each track
    // The gap in windows 13 and 14 is shorter than three windows, so sound from 10 to 16 stays one
    // track. The two quiet windows at the start are cut off all the same: the minimum applies to
    // gaps between sounds, not to the edges.
    QTest::newRow("gaps inside") << QStringLiteral("..####....###..#....") << 3 << QList<int>({2, 6, 10, 16});
    QTest::newRow("short gap kept") << QStringLiteral("##..##......") << 3 << QList<int>({0, 6});
    // Without a closing silence the track ends at the duration, window 6.
    QTest::newRow("sound to the end") << QStringLiteral("....##") << 2 << QList<int>({4, 6});
    // Silence throughout gives no tracks at all, not one that spans the file.
    QTest::newRow("all quiet") << QStringLiteral("......") << 2 << QList<int>();
}

void TestSegmentList::silences()
{
    QFETCH(QString, shape);
    QFETCH(int, minWindows);
    QFETCH(QList<int>, bounds);
    const REFERENCE_TIME window = 10 * MediaTime::Millisecond;
    std::vector<float> levels;
    for (const QChar c : shape)
        levels.push_back(c == QLatin1Char('#') ? 0.1f : 0.001f); // -20 dBFS and -60 dBFS
    // The threshold of -40 dB lies between the two levels used for the shape, so each window is
    // clearly sound or silence.
    const auto segments = segmentsBetweenSilences(levels, window, -40, minWindows * window, REFERENCE_TIME(shape.size()) * window);
    QList<int> found;
    // The end is read without a test, since segments found here must have one even when the sound
    // runs to the end. Dividing by the window turns times back into places in the shape.
    for (const Segment &segment : segments)
        found << int(segment.start / window) << int(*segment.end / window);
    QCOMPARE(found, bounds);

    double db = 0;
    // The 7 is a marker: an argument without a length must leave the caller's value as it was.
    REFERENCE_TIME length = 7;
    QVERIFY(parseSilenceArgument(u"-35.5", &db, &length));
    QCOMPARE(db, -35.5);
    QCOMPARE(length, REFERENCE_TIME(7));
    QVERIFY(parseSilenceArgument(u"-40,1.5", &db, &length));
    QCOMPARE(length, 15 * S / 10);
    // A threshold above 0 dB is refused, and so is a silence of zero length.
    QVERIFY(!parseSilenceArgument(u"6", &db, &length));
    QVERIFY(!parseSilenceArgument(u"-40,0", &db, &length));
}

// The tests need no windows, so the application object is created without the GUI. The moc file is
// included because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestSegmentList)
#include "tst_SegmentList.moc"
