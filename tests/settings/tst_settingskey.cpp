#include "core/Error.h"
#include "core/Texts.h"
#include "settings/SettingsKey.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestSettingsKey : public QObject {
    Q_OBJECT

    static void writeRaw(const QString &directory, const QByteArray &ini)
    {
        QDir().mkpath(directory);
        QFile file(QDir(directory).filePath(QLatin1String(SettingsKey::FileName)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }

private slots:
    void missingKeyIsNotCreatedWithoutAsking()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("config/Quorvane"));
        SettingsKey key(dir);
        QVERIFY(!key.openKey(false));
        QVERIFY(!key.isOpen());
        QVERIFY(!QFile::exists(key.filePath()));
        QVERIFY(key.openKey(true));
        QVERIFY(QFile::exists(key.filePath()));
        QVERIFY(!key.valueExists(QStringLiteral("Top")));
        QCOMPARE(key.readString(QStringLiteral("Precision")), QString());
        QCOMPARE(key.readInteger(QStringLiteral("Top")), std::nullopt);
    }

    void namesIgnoreCase()
    {
        QTemporaryDir tmp;
        {
            SettingsKey key(tmp.path());
            QVERIFY(key.openKey(true));
            key.writeBool(QStringLiteral("Always on Top"), true);
        }
        SettingsKey key(tmp.path());
        QVERIFY(key.openKey(false));
        QVERIFY(key.valueExists(QStringLiteral("always on top")));
        QCOMPARE(key.readBool(QStringLiteral("Always on top")), std::optional<bool>(true));

        // A write under another spelling replaces the value instead of adding a second one.
        key.writeBool(QStringLiteral("Always on top"), false);
        QCOMPARE(key.valueNames(), QStringList{QStringLiteral("Always on top")});
        key.closeKey();
        QSettings raw(key.filePath(), QSettings::IniFormat);
        QCOMPARE(raw.childKeys(), QStringList{QStringLiteral("Always on top")});
        QCOMPARE(raw.value(QStringLiteral("Always on top")).toString(), QStringLiteral("0"));
    }

    void valuesRoundTrip()
    {
        QTemporaryDir tmp;
        {
            SettingsKey key(tmp.path());
            QVERIFY(key.openKey(true));
            key.writeString(QStringLiteral("Precision"), QStringLiteral("-20000"));
            key.writeString(QStringLiteral("Text"), QStringLiteral("a, b = @c; \"d\""));
            key.writeInteger(QStringLiteral("Left"), -1200);
            key.writeInteger(QStringLiteral("Width"), 2147483647);
            key.writeBool(QStringLiteral("ToolBar"), false);
        }
        SettingsKey key(tmp.path());
        QVERIFY(key.openKey(false));
        QCOMPARE(key.readString(QStringLiteral("precision")), QStringLiteral("-20000"));
        QCOMPARE(key.readString(QStringLiteral("Text")), QStringLiteral("a, b = @c; \"d\""));
        QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<int>(-1200));
        QCOMPARE(key.readInteger(QStringLiteral("Width")), std::optional<int>(2147483647));
        QCOMPARE(key.readBool(QStringLiteral("ToolBar")), std::optional<bool>(false));
        QVERIFY(key.deleteValue(QStringLiteral("TOOLBAR")));
        QVERIFY(!key.valueExists(QStringLiteral("ToolBar")));
    }

    // Values edited from outside: flags are any non-zero integer; text that is no integer counts as missing.
    void editedValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<std::optional<int>>("integer");
        QTest::addColumn<std::optional<bool>>("flag");
        QTest::addColumn<QString>("text");
        using I = std::optional<int>;
        using B = std::optional<bool>;
        QTest::newRow("one") << QByteArray("V=1") << I(1) << B(true) << QStringLiteral("1");
        QTest::newRow("zero") << QByteArray("V=0") << I(0) << B(false) << QStringLiteral("0");
        QTest::newRow("seven is true") << QByteArray("V=7") << I(7) << B(true) << QStringLiteral("7");
        QTest::newRow("minus one is true") << QByteArray("V=-1") << I(-1) << B(true) << QStringLiteral("-1");
        QTest::newRow("word") << QByteArray("V=abc") << I() << B() << QStringLiteral("abc");
        QTest::newRow("empty") << QByteArray("V=") << I() << B() << QString();
        QTest::newRow("beyond 32 bits") << QByteArray("V=4294967296") << I() << B() << QStringLiteral("4294967296");
        QTest::newRow("hex") << QByteArray("V=0x10") << I() << B() << QStringLiteral("0x10");
        QTest::newRow("list") << QByteArray("V=1, 2") << I() << B() << QString();
        QTest::newRow("variant") << QByteArray("V=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5QSize\\0\\0\\0\\0\\x1\\0\\0\\0\\x2)")
                                 << I() << B() << QString();
    }
    void editedValues()
    {
        QFETCH(QByteArray, line);
        QTemporaryDir tmp;
        writeRaw(tmp.path(), "[General]\n" + line + "\n");
        SettingsKey key(tmp.path());
        QVERIFY(key.openKey(false));
        QVERIFY(key.valueExists(QStringLiteral("v")));
        QTEST(key.readInteger(QStringLiteral("v")), "integer");
        QTEST(key.readBool(QStringLiteral("v")), "flag");
        QTEST(key.readString(QStringLiteral("v")), "text");
    }

    void writeThatCannotReachTheFileFails_data()
    {
        QTest::addColumn<QString>("blocker"); // what stands where the store should be
        QTest::newRow("directory under a file") << QStringLiteral("dir");
        QTest::newRow("store file is a directory") << QStringLiteral("file");
    }
    void writeThatCannotReachTheFileFails()
    {
        QFETCH(QString, blocker);
        QTemporaryDir tmp;
        QString dir;
        if (blocker == QLatin1String("dir")) {
            QFile plain(tmp.filePath(QStringLiteral("plain")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            dir = tmp.filePath(QStringLiteral("plain/Quorvane"));
        } else {
            dir = tmp.path();
            QVERIFY(QDir(dir).mkdir(QLatin1String(SettingsKey::FileName)));
        }
        SettingsKey key(dir);
        key.openKey(true);
        try {
            key.writeInteger(QStringLiteral("DefTop"), 10);
            QFAIL("the write was reported as done");
        } catch (const Error &e) {
            QCOMPARE(e.message(), Texts::failedToSetData(QStringLiteral("DefTop")));
        }
    }

    // A store that a hand edit left unparsable in part still takes every write, and the file is whole again.
    void damagedStoreTakesWrites()
    {
        QTemporaryDir tmp;
        writeRaw(tmp.path(), "[General\nPrecision=1500000\n");
        {
            SettingsKey key(tmp.path());
            QVERIFY(key.openKey(true));
            key.writeInteger(QStringLiteral("DefTop"), 10);
            key.writeBool(QStringLiteral("ToolBar"), false);
            QVERIFY(key.deleteValue(QStringLiteral("ToolBar")));
            key.writeBool(QStringLiteral("ToolBar"), true);
        }
        QSettings raw(QDir(tmp.path()).filePath(QLatin1String(SettingsKey::FileName)), QSettings::IniFormat);
        QCOMPARE(raw.status(), QSettings::NoError);
        SettingsKey key(tmp.path());
        QVERIFY(key.openKey(false));
        QCOMPARE(key.readInteger(QStringLiteral("DefTop")), std::optional<int>(10));
        QCOMPARE(key.readBool(QStringLiteral("ToolBar")), std::optional<bool>(true));
    }

    void overrideDecidesTheDirectory()
    {
        QTemporaryDir tmp;
        ConfigDirectory::setOverride(tmp.path());
        QCOMPARE(ConfigDirectory::path(), tmp.path());
        QCOMPARE(SettingsKey().filePath(), tmp.filePath(QLatin1String(SettingsKey::FileName)));
        ConfigDirectory::setOverride(QString());
        QVERIFY(ConfigDirectory::path() != tmp.path());
    }
};

QTEST_GUILESS_MAIN(TestSettingsKey)
#include "tst_settingskey.moc"
