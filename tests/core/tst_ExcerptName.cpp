/*
 * Checks the naming function behind excerpt proposals against real files, because the proposal
 * depends on what already exists beside the input. Before a test function or data row runs, init()
 * gives it an empty temporary directory; the test then creates the input and the occupied names,
 * and compares the returned path as a string. The *_data() methods supply rows to the test of the
 * same name, so their column names must match the QFETCH names. The input has to be created before
 * the call, since an input that is no file comes back unchanged. The last test covers splitting a
 * path into directory and name.
 */
#include "core/ExcerptName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// Opening for writing creates the file, or empties an existing one, and the destructor closes it.
// It returns false when the file cannot be opened, for instance because the folder is absent, so
// callers wrap it in QVERIFY.
bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

QString numbered(int n, const QString &name)
{
    // The number is filled in before the name is appended. Passing the name through arg() as well
    // would alter a name that itself contains "%1".
    return QStringLiteral("Excerpt (%1) from ").arg(n) + name;
}

// Stands in for a translation of the phrase.
class PhraseTranslator : public QTranslator {
public:
    explicit PhraseTranslator(QString phrase)
        : m_phrase(std::move(phrase))
    {
    }
    // A QTranslator with no loaded catalogue counts as empty, and installTranslator() then returns
    // false. Without this override the QVERIFY around the installation would fail.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char * = nullptr, int = -1) const override
    {
        if (qstrcmp(context, "Texts") == 0 && qstrcmp(sourceText, "Excerpt|from") == 0)
            return m_phrase;
        // A null string means "no translation here", so other texts fall back to their source
        // wording.
        return {};
    }

private:
    QString m_phrase;
};

} // namespace

class TestExcerptName : public QObject {
    Q_OBJECT

private slots:
    void init();
    void proposal_data();
    void proposal();
    void keepsTheExtension_data();
    void keepsTheExtension();
    void inputNotAFile_data();
    void inputNotAFile();
    void specialCharactersCarriedLiterally();
    void relativeInput();
    void translatedPhraseUsesFirstBarOnly();
    void splitsPath_data();
    void splitsPath();

private:
    // Held by pointer so that init() can replace it; destroying the old object deletes its
    // directory with the contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before every test function and again before every data row, so files made for
// one row can't occupy names in the next.
void TestExcerptName::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestExcerptName::proposal_data()
{
    // Existing names in the input's directory: "plain", a counter n, or "dir:<name>" for a folder.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");

    const QString plain = QStringLiteral("Excerpt from Song.ogg");
    // Gives the counters as strings, both ends included: counters(3, 5) is "3", "4", "5".
    // Streaming the result into another list appends its elements one by one.
    auto counters = [](int from, int to) {
        QStringList l;
        for (int n = from; n <= to; ++n)
            l << QString::number(n);
        return l;
    };

    QTest::newRow("none exist") << QStringList() << plain;
    QTest::newRow("plain exists") << QStringList{QStringLiteral("plain")} << numbered(1, QStringLiteral("Song.ogg"));
    QTest::newRow("plain and 1 exist") << (QStringList{QStringLiteral("plain")} << counters(1, 1))
                                       << numbered(2, QStringLiteral("Song.ogg"));
    // The name without a counter is tried first, so an occupied 1 has no effect while the plain
    // name is free.
    QTest::newRow("only 1 exists") << counters(1, 1) << plain;
    // With plain, 1 and 3 to 20 taken, the answer is 2: the search goes upwards and stops at the
    // first free number, not after the highest one in use.
    QTest::newRow("gap at 2 filled from the bottom") << (QStringList{QStringLiteral("plain")} << counters(1, 1)
                                                                                             << counters(3, 20))
                                                     << numbered(2, QStringLiteral("Song.ogg"));
    QTest::newRow("9 followed by 10") << (QStringList{QStringLiteral("plain")} << counters(1, 9))
                                      << numbered(10, QStringLiteral("Song.ogg"));
    QTest::newRow("plain and 1..19 exist: 20") << (QStringList{QStringLiteral("plain")} << counters(1, 19))
                                               << numbered(20, QStringLiteral("Song.ogg"));
    // The counter ends at 20. With the plain name and 1 to 20 taken, the proposal is number 20
    // although that file exists, so a caller can't assume that a proposed name is free.
    QTest::newRow("all 21 exist: still 20") << (QStringList{QStringLiteral("plain")} << counters(1, 20))
                                            << numbered(20, QStringLiteral("Song.ogg"));
    // Only files occupy a name. A folder called "Excerpt from Song.ogg" leaves the plain proposal
    // unchanged.
    QTest::newRow("folder named like the plain candidate") << QStringList{QStringLiteral("dir:") + plain} << plain;
    QTest::newRow("folder named like candidate 1")
        << QStringList{QStringLiteral("plain"), QStringLiteral("dir:") + numbered(1, QStringLiteral("Song.ogg"))}
        << numbered(1, QStringLiteral("Song.ogg"));
    // The whole name is compared, extension included, so an .ogm file doesn't block the .ogg
    // proposal.
    QTest::newRow("other extension does not count")
        << QStringList{QStringLiteral("Excerpt from Song.ogm")} << plain;
}

// The proposal keeps the input's extension, whichever Ogg flavour it names.
void TestExcerptName::keepsTheExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Ogg FLAC") << QStringLiteral("Live Set.oga");
    QTest::newRow("upper case") << QStringLiteral("TAKE.OGA");
    QTest::newRow("Opus") << QStringLiteral("Voice message.opus");
    QTest::newRow("Opus named .ogg") << QStringLiteral("Podcast.ogg");
    QTest::newRow("Opus, upper case") << QStringLiteral("MEMO.OPUS");
    QTest::newRow("Ogg video") << QStringLiteral("Clip.ogv");
    // Without a dot there is nothing to keep, and the proposal must not gain an extension either.
    QTest::newRow("no extension") << QStringLiteral("Clip");
}

void TestExcerptName::keepsTheExtension()
{
    QFETCH(QString, name);
    const QString dir = m_dir->path() + QLatin1Char('/');
    QVERIFY(touch(dir + name));
    QCOMPARE(SuggestExcerptName(dir + name), dir + QStringLiteral("Excerpt from ") + name);
    // Occupying the first proposal forces the numbered form, which shows that the extension
    // survives there too: "TAKE.OGA" gives "Excerpt (1) from TAKE.OGA".
    QVERIFY(touch(dir + QStringLiteral("Excerpt from ") + name));
    QCOMPARE(SuggestExcerptName(dir + name), dir + numbered(1, name));
}

void TestExcerptName::proposal()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);

    const QString dir = m_dir->path() + QLatin1Char('/');
    const QString input = dir + QStringLiteral("Song.ogg");
    QVERIFY(touch(input));
    for (const QString &e : existing) {
        // Entries are sorted out in this order: a number n becomes the file with counter n,
        // "plain" the name without counter, "dir:" plus a name a folder, and whatever remains is a
        // literal file name. So "3" creates "Excerpt (3) from Song.ogg", not a file called "3".
        bool isNumber = false;
        const int n = e.toInt(&isNumber);
        if (isNumber)
            QVERIFY(touch(dir + numbered(n, QStringLiteral("Song.ogg"))));
        else if (e == QLatin1String("plain"))
            QVERIFY(touch(dir + QStringLiteral("Excerpt from Song.ogg")));
        else if (e.startsWith(QLatin1String("dir:")))
            QVERIFY(QDir(dir).mkdir(e.mid(4)));
        else
            QVERIFY(touch(dir + e));
    }
    QCOMPARE(SuggestExcerptName(input), dir + expected);
}

void TestExcerptName::inputNotAFile_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("makeDir");

    QTest::newRow("missing file") << QStringLiteral("Missing.ogg") << false;
    QTest::newRow("directory") << QStringLiteral("Album.ogg") << true;
    // The folder created is "Album.ogg" here too; only the input carries the slash, which has to
    // be present in the result as well.
    QTest::newRow("directory with trailing slash") << QStringLiteral("Album.ogg/") << true;
}

void TestExcerptName::inputNotAFile()
{
    QFETCH(QString, relative);
    QFETCH(bool, makeDir);

    if (makeDir)
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Album.ogg")));
    const QString input = m_dir->filePath(relative);
    // Candidates that exist must not matter when the input itself is not a file.
    QVERIFY(touch(m_dir->filePath(QStringLiteral("Excerpt from Missing.ogg"))));
    // The input is returned exactly as given, with no prefix and no counter.
    QCOMPARE(SuggestExcerptName(input), input);
}

void TestExcerptName::specialCharactersCarriedLiterally()
{
    QDir root(m_dir->path());
    // Folder and file name both hold what a formatting step could swallow: "%1" and "%2" for
    // arg(), "%s" and "%u" for printf-style formatting, and the bar that separates the two halves
    // of the phrase.
    const QString sub = QStringLiteral("100% Live %1 %s |x| (a)");
    QVERIFY(root.mkdir(sub));
    const QString dir = root.filePath(sub) + QLatin1Char('/');
    const QString name = QStringLiteral("Song (live) %u %2|b.ogg");
    QVERIFY(touch(dir + name));
    QCOMPARE(SuggestExcerptName(dir + name), dir + QStringLiteral("Excerpt from ") + name);
    QVERIFY(touch(dir + QStringLiteral("Excerpt from ") + name));
    QCOMPARE(SuggestExcerptName(dir + name), dir + numbered(1, name));
    // A third round, with plain and 1 taken, shows that the higher counter also leaves the name's
    // own "%2" and brackets alone.
    QVERIFY(touch(dir + numbered(1, name)));
    QCOMPARE(SuggestExcerptName(dir + name), dir + numbered(2, name));
}

void TestExcerptName::relativeInput()
{
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // A failing QCOMPARE returns from the function at once, so the guard is what puts the working
    // directory back on that path too.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(saved); });

    QVERIFY(touch(QStringLiteral("Song.ogg")));
    QCOMPARE(SuggestExcerptName(QStringLiteral("Song.ogg")), QStringLiteral("Excerpt from Song.ogg"));
    QVERIFY(touch(QStringLiteral("Excerpt from Song.ogg")));
    QCOMPARE(SuggestExcerptName(QStringLiteral("Song.ogg")), QStringLiteral("Excerpt (1) from Song.ogg"));

    QVERIFY(QDir().mkdir(QStringLiteral("sub")));
    QVERIFY(touch(QStringLiteral("sub/Song.ogg")));
    // The relative folder is kept as written. Files called "Excerpt from Song.ogg" in the working
    // directory don't count, because candidates are looked for beside the input in "sub".
    QCOMPARE(SuggestExcerptName(QStringLiteral("sub/Song.ogg")), QStringLiteral("sub/Excerpt from Song.ogg"));
}

// "Teil|aus|x" splits into "Teil" and "aus|x". The counter goes between the halves, giving "Teil
// (1) aus|x Song.ogg"; a second bar is ordinary text.
void TestExcerptName::translatedPhraseUsesFirstBarOnly()
{
    PhraseTranslator translator(QStringLiteral("Teil|aus|x"));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    // Declared after the translator, so it runs first on leaving the function and the application
    // lets go of the object before it is destroyed.
    const auto remove = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });

    const QString dir = m_dir->path() + QLatin1Char('/');
    QVERIFY(touch(dir + QStringLiteral("Song.ogg")));
    QCOMPARE(SuggestExcerptName(dir + QStringLiteral("Song.ogg")), dir + QStringLiteral("Teil aus|x Song.ogg"));
    QVERIFY(touch(dir + QStringLiteral("Teil aus|x Song.ogg")));
    QCOMPARE(SuggestExcerptName(dir + QStringLiteral("Song.ogg")), dir + QStringLiteral("Teil (1) aus|x Song.ogg"));
}

void TestExcerptName::splitsPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("dirPart");
    QTest::addColumn<QString>("namePart");

    // The directory part keeps its final slash, which is why "/Song.ogg" yields "/" and "/music/"
    // has no name part.
    QTest::newRow("absolute") << QStringLiteral("/music/a b/Song.ogg") << QStringLiteral("/music/a b/")
                              << QStringLiteral("Song.ogg");
    QTest::newRow("no directory") << QStringLiteral("Song.ogg") << QString() << QStringLiteral("Song.ogg");
    QTest::newRow("root") << QStringLiteral("/Song.ogg") << QStringLiteral("/") << QStringLiteral("Song.ogg");
    QTest::newRow("trailing slash") << QStringLiteral("/music/") << QStringLiteral("/music/") << QString();
}

void TestExcerptName::splitsPath()
{
    QFETCH(QString, path);
    QFETCH(QString, dirPart);
    QFETCH(QString, namePart);
    QCOMPARE(ExtractFilePath(path), dirPart);
    QCOMPARE(ExtractFileName(path), namePart);
    // No character may be lost or doubled at the split: joining the two parts must give the path
    // back.
    QCOMPARE(ExtractFilePath(path) + ExtractFileName(path), path);
}

// Creates a QCoreApplication without a GUI; installing a translator needs one.
QTEST_GUILESS_MAIN(TestExcerptName)
#include "tst_ExcerptName.moc"
