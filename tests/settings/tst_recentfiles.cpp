/*
 * Checks the recent-file list in memory, on disk and against damaged input. The list is built with
 * touch, remember and remove, written with save into a temporary directory and read back with
 * load. Some cases bypass it: writeRaw puts hand-made ini text where load will look, and names
 * reads the stored keys straight through QSettings, so an error that save and load share can't
 * hide. The _data slots feed their namesakes one row at a time.
 */
#include "settings/RecentFiles.h"
#include "settings/SettingsKey.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using Entries = QList<RecentEntry>;
// Lets stateFitsTheFile_data use RecentState as a column type, since QTest keeps its cells as
// meta-type values.
Q_DECLARE_METATYPE(RecentState)

class TestRecentFiles : public QObject {
    Q_OBJECT

    static QString file(int n) { return QStringLiteral("/music/song %1.ogg").arg(n); }

    // The bytes are on disk when this returns, because the local QFile closes at the end of the
    // scope. A failed QVERIFY ends this helper alone; the calling test runs on.
    static void writeRaw(const QString &directory, const QByteArray &ini)
    {
        QFile out(QDir(directory).filePath(QLatin1String(SettingsKey::FileName)));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(ini);
    }

    // Sorted, so that comparisons don't depend on the order in which QSettings lists keys.
    static QStringList names(const QTemporaryDir &dir)
    {
        QSettings raw(QDir(dir.path()).filePath(QLatin1String(SettingsKey::FileName)), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("Recent"));
        QStringList keys = raw.childKeys();
        keys.sort();
        return keys;
    }

private slots:
    void mostRecentFirstAndCapped()
    {
        RecentFiles recent;
        // Twelve files into ten slots: 12 down to 3 stay, 2 and 1 fall off the end.
        for (int n = 1; n <= 12; ++n)
            recent.touch(file(n));
        QCOMPARE(recent.entries().size(), RecentFiles::MaxEntries);
        QCOMPARE(recent.entries().first().File, file(12));
        QCOMPARE(recent.entries().last().File, file(3));
        QVERIFY(!recent.find(file(2)));

        // Opening a listed file again moves it to the front and keeps what it remembers; the same file
        // spelt otherwise is the same entry.
        recent.remember(file(5), RecentState{10, 20, 15});
        // File 8 goes to the front first, so the next touch has to overtake it: the list then
        // begins 5, 8.
        recent.touch(file(8));
        recent.touch(QStringLiteral("/music/./song 5.ogg"));
        QCOMPARE(recent.entries().size(), RecentFiles::MaxEntries);
        QCOMPARE(recent.entries().at(0), (RecentEntry{file(5), RecentState{10, 20, 15}}));
        QCOMPARE(recent.entries().at(1).File, file(8));

        recent.remove(file(8));
        QVERIFY(!recent.find(file(8)));
        QCOMPARE(recent.entries().size(), RecentFiles::MaxEntries - 1);
    }

    void roundTripAndStaleSlotsGo()
    {
        QTemporaryDir dir;
        RecentFiles recent;
        // The comma matters: unless quoted or escaped, QSettings would read this path back as a
        // list. Its 5014 characters are still within MaxPathLength, or the entry would be missing
        // after the load.
        const QString longPath = QStringLiteral("/") + QString(5000, QLatin1Char('d')) + QStringLiteral("/a, b & c.ogg");
        recent.touch(file(1));
        recent.remember(longPath, RecentState{0, 600'000'000'000, 1}); // an hour's selection: beyond 32 bits
        // An empty selection is still state: its three values are written, whereas file(1), merely
        // touched, gets none.
        recent.remember(file(3), RecentState{5, 5, 0});
        recent.openFolder = QStringLiteral("/music");
        recent.saveFolder = QStringLiteral("/excerpts");
        recent.save(dir.path());

        const RecentFiles loaded = RecentFiles::load(dir.path());
        QCOMPARE(loaded.entries(), recent.entries());
        QCOMPARE(loaded.openFolder, recent.openFolder);
        QCOMPARE(loaded.saveFolder, recent.saveFolder);
        QCOMPARE(names(dir).size(), 3 + 2 * 3 + 2); // three files, two of them with state, two folders

        // A shorter list leaves nothing of the longer one behind.
        RecentFiles shorter;
        shorter.touch(file(9));
        // Saving over the longer list has to delete File2, File3, the old state values and both
        // folders, since this list has none of them.
        shorter.save(dir.path());
        QCOMPARE(names(dir), (QStringList{QStringLiteral("File1")}));
        QCOMPARE(RecentFiles::load(dir.path()).entries(), (Entries{RecentEntry{file(9), std::nullopt}}));

        // Nothing to remember: the subkey is emptied, and none is made where there was none.
        RecentFiles().save(dir.path());
        QCOMPARE(names(dir), QStringList());
        QTemporaryDir fresh;
        RecentFiles().save(fresh.path());
        QVERIFY(!QFile::exists(QDir(fresh.path()).filePath(QLatin1String(SettingsKey::FileName))));
    }

    void namesIgnoreCase()
    {
        QTemporaryDir dir;
        writeRaw(dir.path(), "[RECENT]\nfile1=/music/a.ogg\nSELSTART1=1\nselend1=2\nPosition1=3\nopenfolder=/music\n");
        RecentFiles loaded = RecentFiles::load(dir.path());
        QCOMPARE(loaded.entries(), (Entries{RecentEntry{QStringLiteral("/music/a.ogg"), RecentState{1, 2, 3}}}));
        QCOMPARE(loaded.openFolder, QStringLiteral("/music"));

        // Writing back keeps one value per name and one subkey.
        loaded.touch(QStringLiteral("/music/b.ogg"));
        // b.ogg takes slot 1 and has no state, so a.ogg moves to slot 2 and its three numbers move
        // with it. The old SELSTART1, selend1 and Position1 must go, or b.ogg would inherit them
        // at the next load.
        loaded.save(dir.path());
        QSettings raw(QDir(dir.path()).filePath(QLatin1String(SettingsKey::FileName)), QSettings::IniFormat);
        QCOMPARE(raw.childGroups(), QStringList{QStringLiteral("RECENT")});
        raw.beginGroup(QStringLiteral("RECENT"));
        // File1, File2, three state values for slot 2 and the open folder make six.
        QCOMPARE(raw.childKeys().size(), 6);
        QCOMPARE(raw.value(QStringLiteral("File1")).toString(), QStringLiteral("/music/b.ogg"));
        QCOMPARE(raw.value(QStringLiteral("File2")).toString(), QStringLiteral("/music/a.ogg"));
    }

    void damagedEntriesAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<Entries>("expected");
        const QString a = QStringLiteral("/music/a.ogg");
        const QString b = QStringLiteral("/music/b.ogg");
        const auto plain = [](const QString &f) { return RecentEntry{f, std::nullopt}; };

        // A slot's three numbers stand or fall together: in the rows below, one bad or missing
        // number drops the state but keeps the path.
        QTest::newRow("sound") << QByteArray("File1=/music/a.ogg\nSelStart1=10\nSelEnd1=20\nPosition1=15\n")
                               << Entries{RecentEntry{a, RecentState{10, 20, 15}}};
        QTest::newRow("not a number") << QByteArray("File1=/music/a.ogg\nSelStart1=ten\nSelEnd1=20\nPosition1=15\n")
                                      << Entries{plain(a)};
        QTest::newRow("trailing text") << QByteArray("File1=/music/a.ogg\nSelStart1=10s\nSelEnd1=20\nPosition1=15\n")
                                       << Entries{plain(a)};
        QTest::newRow("negative") << QByteArray("File1=/music/a.ogg\nSelStart1=0\nSelEnd1=20\nPosition1=-5\n")
                                  << Entries{plain(a)};
        QTest::newRow("end before start") << QByteArray("File1=/music/a.ogg\nSelStart1=30\nSelEnd1=20\nPosition1=0\n")
                                          << Entries{plain(a)};
        QTest::newRow("beyond 64 bits")
            << QByteArray("File1=/music/a.ogg\nSelStart1=0\nSelEnd1=99999999999999999999\nPosition1=0\n")
            << Entries{plain(a)};
        QTest::newRow("a value missing") << QByteArray("File1=/music/a.ogg\nSelStart1=0\nSelEnd1=20\n")
                                         << Entries{plain(a)};
        // The bare comma makes QSettings return a list for File1. That slot is skipped and reading
        // goes on with File2.
        QTest::newRow("a list, not a text")
            << QByteArray("File1=/music/a.ogg, /music/b.ogg\nFile2=/music/b.ogg\n") << Entries{plain(b)};
        QTest::newRow("relative path") << QByteArray("File1=a.ogg\nFile2=/music/b.ogg\n") << Entries{plain(b)};
        QTest::newRow("empty path") << QByteArray("File1=\nFile2=/music/b.ogg\n") << Entries{plain(b)};
        // Empty slots don't end the reading, and the entries found close up: slots 2 and 4 become
        // positions 0 and 1.
        QTest::newRow("gap in the slots") << QByteArray("File2=/music/a.ogg\nFile4=/music/b.ogg\n")
                                          << Entries{plain(a), plain(b)};
        // The double slash is cleaned away, so slot 3 names the file of slot 1. The first one
        // wins, and the later slot's state isn't carried over to it.
        QTest::newRow("same file twice")
            << QByteArray("File1=/music/a.ogg\nFile2=/music/b.ogg\nFile3=/music//a.ogg\nSelStart3=1\nSelEnd3=2\nPosition3=1\n")
            << Entries{plain(a), plain(b)};
        QTest::newRow("beyond ten slots") << QByteArray("File11=/music/a.ogg\nFile1=/music/b.ogg\n")
                                          << Entries{plain(b)};
        // The leading slash brings the path to MaxPathLength + 1, one character over the limit.
        QTest::newRow("path too long")
            << (QByteArray("File1=/") + QByteArray(RecentFiles::MaxPathLength, 'x') + "\nFile2=/music/b.ogg\n")
            << Entries{plain(b)};
    }

    void damagedEntriesAreIgnored()
    {
        QFETCH(QByteArray, ini);
        QFETCH(Entries, expected);
        QTemporaryDir dir;
        writeRaw(dir.path(), "[Recent]\n" + ini);
        QCOMPARE(RecentFiles::load(dir.path()).entries(), expected);
    }

    void stateFitsTheFile_data()
    {
        QTest::addColumn<RecentState>("state");
        QTest::addColumn<bool>("fits");
        // Judged against a duration of 100. The bounds are inclusive: an end or position of 100
        // fits, 101 doesn't.
        QTest::newRow("inside") << RecentState{10, 90, 50} << true;
        QTest::newRow("up to the end") << RecentState{0, 100, 100} << true;
        // The position may lie outside the selection, here 0 against 40 to 40.
        QTest::newRow("empty selection") << RecentState{40, 40, 0} << true;
        QTest::newRow("end beyond the file") << RecentState{10, 101, 50} << false;
        QTest::newRow("position beyond the file") << RecentState{10, 90, 101} << false;
        QTest::newRow("end before start") << RecentState{50, 40, 0} << false;
        QTest::newRow("negative") << RecentState{-1, 40, 0} << false;
    }

    void stateFitsTheFile()
    {
        QFETCH(RecentState, state);
        QFETCH(bool, fits);
        QCOMPARE(state.fitsDuration(100), fits);
    }

    void missingStoreOrSubkey()
    {
        QTemporaryDir dir;
        QVERIFY(RecentFiles::load(dir.path()).isEmpty());
        writeRaw(dir.path(), "[General]\nTop=3\n");
        QVERIFY(RecentFiles::load(dir.path()).isEmpty());
        SettingsKey key(dir.path(), RecentFiles::subKey());
        QVERIFY(!key.openKey(false)); // looking does not make the subkey
        QVERIFY(!QSettings(QDir(dir.path()).filePath(QLatin1String(SettingsKey::FileName)), QSettings::IniFormat)
                     .childGroups()
                     .contains(QStringLiteral("Recent")));
    }
};

QTEST_GUILESS_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
