/*
 * Checks how preferences and window geometry are saved and loaded, with a Snapshot going in and a
 * Loaded coming out. save stores the current geometry when the position is to be remembered, and
 * takes a second, Def-prefixed copy when DefTop is missing; restoreDefaultGeometry copies that one
 * back. Cases work in a temporary folder and look at or edit the same ini file through raw. In a
 * Loaded, a missing or unreadable geometry value is nullopt, whereas preferences fall back to
 * their defaults.
 */
#include "core/Error.h"
#include "core/Texts.h"
#include "settings/SettingsKey.h"
#include "settings/StoredSettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <limits>

using namespace StoredSettings;

class TestStoredSettings : public QObject {
    Q_OBJECT

    static QSettings raw(const QTemporaryDir &tmp)
    {
        // A QSettings can't be copied; returning it by value works because the temporary is built
        // straight in the caller's variable.
        return QSettings(tmp.filePath(QLatin1String(SettingsKey::FileName)), QSettings::IniFormat);
    }
    // Preferences other than RememberPosition keep their defaults; the rectangle is given as left,
    // top, width, height.
    static Snapshot window(QRect bounds, bool remember = true)
    {
        Snapshot s;
        s.bounds = bounds;
        s.prefs.RememberPosition = remember;
        return s;
    }

private slots:
    void precisionText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("precision");
        // QTest takes a cell only in the exact type of its column, hence qlonglong here and the
        // cast in precisionText.
        const qlonglong def = DefaultPrecision;
        QTest::newRow("1500000") << QStringLiteral("1500000") << 1500000LL;
        QTest::newRow("-20000") << QStringLiteral("-20000") << -20000LL;
        QTest::newRow("zero") << QStringLiteral("0") << 0LL;
        // Blanks and tabs may come before the number, then an optional sign, then decimal digits
        // to the very end of the text. Anything else gives the default, even a single blank after
        // the digits.
        QTest::newRow("blanks and plus") << QStringLiteral("  \t+42") << 42LL;
        QTest::newRow("blanks and minus") << QStringLiteral(" -7") << -7LL;
        QTest::newRow("leading zeros") << QStringLiteral("000123") << 123LL;
        QTest::newRow("int64 max") << QStringLiteral("9223372036854775807") << std::numeric_limits<qlonglong>::max();
        // Its magnitude is one more than int64 max, so a parser that reads the digits as a
        // positive int64 and negates them afterwards would overflow here.
        QTest::newRow("int64 min") << QStringLiteral("-9223372036854775808") << std::numeric_limits<qlonglong>::min();
        QTest::newRow("empty") << QString() << def;
        QTest::newRow("12a") << QStringLiteral("12a") << def;
        QTest::newRow("trailing blank") << QStringLiteral("12 ") << def;
        QTest::newRow("blank only") << QStringLiteral("   ") << def;
        QTest::newRow("sign only") << QStringLiteral("-") << def;
        QTest::newRow("two signs") << QStringLiteral("+-5") << def;
        QTest::newRow("blank after sign") << QStringLiteral("- 5") << def;
        QTest::newRow("max plus one") << QStringLiteral("9223372036854775808") << def;
        QTest::newRow("min minus one") << QStringLiteral("-9223372036854775809") << def;
        QTest::newRow("beyond 64 bits") << QStringLiteral("123456789012345678901234567890") << def;
        QTest::newRow("hex") << QStringLiteral("0x10") << def;
        QTest::newRow("dollar hex") << QStringLiteral("$10") << def;
        QTest::newRow("exponent") << QStringLiteral("1e6") << def;
        QTest::newRow("decimal point") << QStringLiteral("1.5") << def;
        // Arabic-Indic digits for 12: Unicode calls them digits, but only 0 to 9 count here.
        QTest::newRow("other digits") << QStringLiteral("\u0661\u0662") << def;
    }
    void precisionText()
    {
        QFETCH(QString, text);
        QFETCH(qlonglong, precision);
        QCOMPARE(static_cast<qlonglong>(parsePrecision(text)), precision);
    }

    void precisionIsWrittenAsDecimalText_data()
    {
        QTest::addColumn<qlonglong>("precision");
        QTest::addColumn<QString>("text");
        QTest::newRow("10000") << 10000LL << QStringLiteral("10000");
        QTest::newRow("negative") << -20000LL << QStringLiteral("-20000");
        QTest::newRow("int64 min") << std::numeric_limits<qlonglong>::min() << QStringLiteral("-9223372036854775808");
    }
    void precisionIsWrittenAsDecimalText()
    {
        QFETCH(qlonglong, precision);
        QFETCH(QString, text);
        QTemporaryDir tmp;
        Snapshot s = window({0, 0, 10, 10});
        s.prefs.Precision = precision;
        save(tmp.path(), s);
        // Read raw, so the stored form is tested apart from what load makes of it.
        QCOMPARE(raw(tmp).value(QStringLiteral("Precision")).toString(), text);
        QCOMPARE(static_cast<qlonglong>(load(tmp.path()).prefs.Precision), precision);
    }

    void firstStartHasNoStore()
    {
        QTemporaryDir tmp;
        // The folder doesn't exist; loading must report that without creating it.
        const Loaded l = load(tmp.filePath(QStringLiteral("nothing")));
        QVERIFY(!l.keyFound);
        QCOMPARE(l.prefs, TPreferences());
        QCOMPARE(l.top, std::nullopt);
        QCOMPARE(l.width, std::nullopt);
        QVERIFY(!l.alwaysOnTop);
        QCOMPARE(l.toolBarVisible, std::nullopt);
        QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("nothing"))));
    }

    void firstCloseWritesEveryValueAndTheSnapshot()
    {
        QTemporaryDir tmp;
        Snapshot s = window({30, 20, 440, 230});
        s.prefs.Precision = 5000000;
        s.prefs.StopOnMove = true;
        s.prefs.StopOnEnd = false;
        s.prefs.RestoreLayout = true;
        s.alwaysOnTop = true;
        s.toolBarVisible = false;
        save(tmp.path(), s);

        QSettings r = raw(tmp);
        QStringList names = r.childKeys();
        names.sort();
        QStringList expected{QStringLiteral("Always on Top"), QStringLiteral("DefHeight"), QStringLiteral("DefLeft"),
                             QStringLiteral("DefTop"), QStringLiteral("DefWidth"), QStringLiteral("Height"),
                             QStringLiteral("Left"), QStringLiteral("Precision"), QStringLiteral("Remember position"),
                             QStringLiteral("Stop on end"), QStringLiteral("Stop on move"), QStringLiteral("ToolBar"),
                             QStringLiteral("Top"), QStringLiteral("Width")};
        expected.sort();
        // Fourteen names: six preferences and flags, four geometry values and their four Def
        // copies.
        QCOMPARE(names, expected); // RestoreLayout is never stored
        QCOMPARE(r.value(QStringLiteral("Top")).toInt(), 20);
        QCOMPARE(r.value(QStringLiteral("Left")).toInt(), 30);
        QCOMPARE(r.value(QStringLiteral("Width")).toInt(), 440);
        QCOMPARE(r.value(QStringLiteral("Height")).toInt(), 230);
        for (const char *n : {"Top", "Left", "Width", "Height"})
            QCOMPARE(r.value(QStringLiteral("Def") + QLatin1String(n)), r.value(QLatin1String(n)));
        QCOMPARE(r.value(QStringLiteral("Stop on move")).toString(), QStringLiteral("1"));
        QCOMPARE(r.value(QStringLiteral("Stop on end")).toString(), QStringLiteral("0"));
        QCOMPARE(r.value(QStringLiteral("Always on Top")).toString(), QStringLiteral("1"));
        QCOMPARE(r.value(QStringLiteral("ToolBar")).toString(), QStringLiteral("0"));

        const Loaded l = load(tmp.path());
        QVERIFY(l.keyFound);
        QCOMPARE(l.prefs.Precision, 5000000);
        QVERIFY(l.prefs.StopOnMove);
        QVERIFY(!l.prefs.StopOnEnd);
        // It was true when saved, so this is the default coming back.
        QVERIFY(!l.prefs.RestoreLayout);
        QCOMPARE(l.top, 20);
        QCOMPARE(l.left, 30);
        QVERIFY(l.alwaysOnTop);
        QCOMPARE(l.toolBarVisible, false);
    }

    void snapshotIsTakenOnlyWhenDefTopIsMissing()
    {
        QTemporaryDir tmp;
        save(tmp.path(), window({1, 2, 300, 100}));
        // The second save changes Width to 700 but leaves DefWidth at 300, since DefTop is there
        // by now.
        save(tmp.path(), window({5, 6, 700, 100}));
        QSettings r = raw(tmp);
        QCOMPARE(r.value(QStringLiteral("DefLeft")).toInt(), 1);
        QCOMPARE(r.value(QStringLiteral("DefWidth")).toInt(), 300);
        QCOMPARE(r.value(QStringLiteral("Width")).toInt(), 700);

        // Only DefTop is tested, under any spelling: without it the next close takes a new snapshot.
        r.remove(QStringLiteral("DefTop"));
        // With the lower-case name present, the following save must still see a snapshot and keep
        // DefWidth at 300, not 650.
        r.setValue(QStringLiteral("deftop"), 77);
        // Puts the edit on disk before save opens the file by itself.
        r.sync();
        save(tmp.path(), window({3, 4, 650, 100}));
        QCOMPARE(raw(tmp).value(QStringLiteral("DefWidth")).toInt(), 300);
        r.remove(QStringLiteral("deftop"));
        // sync writes the removal out and takes in what save has written meanwhile. The next save
        // then finds no DefTop under any spelling and copies 8 and 500 from its own window.
        r.sync();
        save(tmp.path(), window({9, 8, 500, 100}));
        QSettings again = raw(tmp);
        QCOMPARE(again.value(QStringLiteral("DefTop")).toInt(), 8);
        QCOMPARE(again.value(QStringLiteral("DefWidth")).toInt(), 500);
    }

    void rememberPositionOff_data()
    {
        QTest::addColumn<bool>("earlierClose");
        QTest::newRow("first close") << false;
        QTest::newRow("after earlier closes") << true;
    }
    void rememberPositionOff()
    {
        QFETCH(bool, earlierClose);
        QTemporaryDir tmp;
        if (earlierClose)
            save(tmp.path(), window({11, 12, 600, 150}));
        Snapshot s = window({40, 50, 900, 150}, false);
        s.prefs.StopOnMove = true;
        save(tmp.path(), s);
        // The second save meets the snapshot left by the first, and must not treat it as a reason
        // to write the position.
        save(tmp.path(), s);

        const Loaded l = load(tmp.path());
        QVERIFY(!l.prefs.RememberPosition);
        QVERIFY(l.prefs.StopOnMove);
        if (earlierClose) {
            // The position of the earlier save is neither overwritten nor deleted.
            QCOMPARE(l.left, 11);
            QCOMPARE(l.top, 12);
            QCOMPARE(l.width, 600);
            QCOMPARE(l.height, 150);
        } else {
            QCOMPARE(l.top, std::nullopt);
            QCOMPARE(l.left, std::nullopt);
            QCOMPARE(l.width, std::nullopt);
            QCOMPARE(l.height, std::nullopt);
        }
        QSettings r = raw(tmp);
        // The snapshot doesn't depend on RememberPosition: a first save with it off still stores
        // DefLeft, here 40.
        QCOMPARE(r.value(QStringLiteral("DefLeft")).toInt(), earlierClose ? 11 : 40);
    }

    void alwaysOnTopIsReadUnderEitherSpelling_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("onTop");
        QTest::newRow("written name, 1") << QStringLiteral("Always on Top") << QStringLiteral("1") << true;
        QTest::newRow("read name, 1") << QStringLiteral("Always on top") << QStringLiteral("1") << true;
        QTest::newRow("upper case, 0") << QStringLiteral("ALWAYS ON TOP") << QStringLiteral("0") << false;
        // A flag is true for any non-zero integer; text such as yes counts as missing, which load
        // turns into false.
        QTest::newRow("non-zero") << QStringLiteral("always on top") << QStringLiteral("2") << true;
        QTest::newRow("not a number") << QStringLiteral("Always on Top") << QStringLiteral("yes") << false;
    }
    void alwaysOnTopIsReadUnderEitherSpelling()
    {
        QFETCH(QString, stored);
        QFETCH(QString, value);
        QTemporaryDir tmp;
        {
            // The end of the block destroys r, which writes its changes out before load reads the
            // file.
            QSettings r = raw(tmp);
            r.setValue(stored, value);
        }
        QTEST(load(tmp.path()).alwaysOnTop, "onTop");
    }

    void uneditableValuesKeepTheirDefaults()
    {
        QTemporaryDir tmp;
        {
            QSettings r = raw(tmp);
            r.setValue(QStringLiteral("Precision"), QStringLiteral("12a"));
            r.setValue(QStringLiteral("stop on end"), QStringLiteral("no"));
            r.setValue(QStringLiteral("Top"), QStringLiteral("high"));
            r.setValue(QStringLiteral("Left"), QStringLiteral("-30"));
            // A list where one value is expected counts as missing, though its first item would
            // pass.
            r.setValue(QStringLiteral("ToolBar"), QStringList{QStringLiteral("1"), QStringLiteral("2")});
        }
        const Loaded l = load(tmp.path());
        QCOMPARE(l.prefs.Precision, DefaultPrecision);
        // StopOnEnd is true by default, so the unreadable "no" doesn't turn it off.
        QVERIFY(l.prefs.StopOnEnd);
        QCOMPARE(l.top, std::nullopt);
        // A negative left edge is a real position and passes.
        QCOMPARE(l.left, -30);
        QCOMPARE(l.toolBarVisible, std::nullopt);
    }

    void resetCopiesTheDefaultGeometry()
    {
        QTemporaryDir tmp;
        save(tmp.path(), window({1, 2, 300, 100}));
        save(tmp.path(), window({5, 6, 700, 120}));
        // The current geometry, 5, 6, 700, 120, is replaced by the Def values of the first save.
        restoreDefaultGeometry(tmp.path());
        const Loaded l = load(tmp.path());
        QCOMPARE(l.left, 1);
        QCOMPARE(l.top, 2);
        QCOMPARE(l.width, 300);
        QCOMPARE(l.height, 100);

        QTemporaryDir empty;
        // With no store there is nothing to copy, and the reset must not create one.
        restoreDefaultGeometry(empty.filePath(QStringLiteral("none")));
        QVERIFY(!QFile::exists(empty.filePath(QStringLiteral("none"))));
    }

    void closeThatCannotWriteNamesTheFileAndTheReason()
    {
        QTemporaryDir tmp;
        QFile plain(tmp.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        // The folder would have to lie below a regular file, which the system refuses with
        // ENOTDIR.
        const QString folder = tmp.filePath(QStringLiteral("plain/Quorvane"));
        try {
            save(folder, window({0, 0, 10, 10}));
            QFAIL("the close was reported as saved");
        } catch (const Error &e) {
            QCOMPARE(e.message(), Texts::settingsSaveFailed(folder + QLatin1Char('/') + QLatin1String(SettingsKey::FileName),
                                                            qt_error_string(ENOTDIR)));
        }
    }
};

QTEST_GUILESS_MAIN(TestStoredSettings)
#include "tst_storedsettings.moc"
