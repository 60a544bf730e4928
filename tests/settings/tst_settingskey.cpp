/*
 * Pins down how SettingsKey keeps named values in one ini file, with a key as the root section and
 * a subkey as another. A case usually writes through one key, lets it close, then looks at the
 * result through a new key, a raw QSettings or the bare bytes. Writes reach the file when the key
 * closes, by closeKey or at the end of its scope, so that has to come before a look at the file.
 * Some cases put obstacles in the store's place: directories, pipes, devices and links.
 */
#include "core/Error.h"
#include "core/Texts.h"
#include "settings/SettingsKey.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

class TestSettingsKey : public QObject {
    Q_OBJECT

    static void writeRaw(const QString &directory, const QByteArray &ini)
    {
        // mkpath also succeeds for a directory that already exists. The file is closed when this
        // helper returns, so a key opened next sees the whole text.
        QDir().mkpath(directory);
        QFile file(QDir(directory).filePath(QLatin1String(SettingsKey::FileName)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }

private slots:
    void missingKeyIsNotCreatedWithoutAsking()
    {
        QTemporaryDir tmp;
        // Neither config nor the folder below it exists yet, so openKey(true) has to make both
        // levels along with the file.
        const QString dir = tmp.filePath(QStringLiteral("config/Quorvane"));
        SettingsKey key(dir);
        QVERIFY(!key.openKey(false));
        QVERIFY(!key.isOpen());
        QVERIFY(!QFile::exists(key.filePath()));
        QVERIFY(key.openKey(true));
        QVERIFY(QFile::exists(key.filePath()));
        QVERIFY(!key.valueExists(QStringLiteral("Top")));
        // A missing text reads as an empty string, just as a stored empty one does; valueExists
        // tells them apart. A missing integer is nullopt, so 0 stays a real value.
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
        // The write is held until the key closes; the raw read below would otherwise find the old
        // line.
        key.closeKey();
        QSettings raw(key.filePath(), QSettings::IniFormat);
        QCOMPARE(raw.childKeys(), QStringList{QStringLiteral("Always on top")});
        QCOMPARE(raw.value(QStringLiteral("Always on top")).toString(), QStringLiteral("0"));
    }

    // A subkey is a section of the same file: it is made only when asked, found under any spelling of its
    // name, and the key and the subkey never take each other's values.
    void subKeyIsASectionOfItsOwn()
    {
        QTemporaryDir tmp;
        {
            SettingsKey root(tmp.path());
            QVERIFY(root.openKey(true));
            root.writeInteger(QStringLiteral("Top"), 7);
        }
        {
            SettingsKey recent(tmp.path(), QStringLiteral("Recent"));
            // The file exists by now, yet the open fails: a subkey needs its own section, not just
            // the store.
            QVERIFY(!recent.openKey(false));
            QVERIFY(recent.openKey(true));
            QVERIFY(!recent.valueExists(QStringLiteral("Top")));
            recent.writeString(QStringLiteral("File1"), QStringLiteral("/music/a.ogg"));
            // The same name in both sections, with 7 and 99, would show up a lookup that strays
            // into the other one.
            recent.writeInteger(QStringLiteral("Top"), 99);
        }
        {
            SettingsKey root(tmp.path());
            QVERIFY(root.openKey(false));
            QCOMPARE(root.readInteger(QStringLiteral("Top")), std::optional<int>(7));
            QVERIFY(!root.valueExists(QStringLiteral("File1")));
            // A new root value is added after the Recent section has been made; it must land in
            // the root section and not at the end of the file, where it would belong to Recent.
            root.writeInteger(QStringLiteral("Left"), 3);
        }
        SettingsKey recent(tmp.path(), QStringLiteral("RECENT"));
        QVERIFY(recent.openKey(false));
        QCOMPARE(recent.readString(QStringLiteral("file1")), QStringLiteral("/music/a.ogg"));
        QCOMPARE(recent.readInteger(QStringLiteral("Top")), std::optional<int>(99));
        recent.closeKey();
        QSettings raw(recent.filePath(), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("Top")).toString(), QStringLiteral("7"));
        QCOMPARE(raw.value(QStringLiteral("Left")).toString(), QStringLiteral("3"));
        QCOMPARE(raw.value(QStringLiteral("Recent/File1")).toString(), QStringLiteral("/music/a.ogg"));
        QCOMPARE(raw.value(QStringLiteral("Recent/Top")).toString(), QStringLiteral("99"));
    }

    void valuesRoundTrip()
    {
        QTemporaryDir tmp;
        {
            SettingsKey key(tmp.path());
            QVERIFY(key.openKey(true));
            key.writeString(QStringLiteral("Precision"), QStringLiteral("-20000"));
            // These characters have a meaning in ini text: the comma separates list items, the
            // semicolon can start a comment and quotes enclose a value. They have to be escaped on
            // the way out and restored on the way in.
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
        // This is 2 to the power of 32. Cut to 32 bits it would become 0 and a false flag; it
        // counts as no integer instead, while the text stays readable.
        QTest::newRow("beyond 32 bits") << QByteArray("V=4294967296") << I() << B() << QStringLiteral("4294967296");
        QTest::newRow("hex") << QByteArray("V=0x10") << I() << B() << QStringLiteral("0x10");
        // A list and the variant in the next row aren't single texts, so even readString comes
        // back empty though the value exists.
        QTest::newRow("list") << QByteArray("V=1, 2") << I() << B() << QString();
        QTest::newRow("variant") << QByteArray("V=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5QSize\\0\\0\\0\\0\\x1\\0\\0\\0\\x2)")
                                 << I() << B() << QString();
    }
    void editedValues()
    {
        QFETCH(QByteArray, line);
        QTemporaryDir tmp;
        // Lines under [General] are the root key's values, which is also where QSettings keeps
        // keys without a group.
        writeRaw(tmp.path(), "[General]\n" + line + "\n");
        SettingsKey key(tmp.path());
        QVERIFY(key.openKey(false));
        QVERIFY(key.valueExists(QStringLiteral("v")));
        QTEST(key.readInteger(QStringLiteral("v")), "integer");
        QTEST(key.readBool(QStringLiteral("v")), "flag");
        QTEST(key.readString(QStringLiteral("v")), "text");
    }

    // The failure names the file and the system's reason, and what stood in the way is still there.
    void writeThatCannotReachTheFileFails_data()
    {
        QTest::addColumn<QString>("blocker"); // what stands where the store should be
        QTest::addColumn<int>("reason");
        // A path that runs through a regular file gives ENOTDIR; opening a directory for writing
        // gives EISDIR.
        QTest::newRow("directory under a file") << QStringLiteral("dir") << ENOTDIR;
        QTest::newRow("store file is a directory") << QStringLiteral("file") << EISDIR;
    }
    void writeThatCannotReachTheFileFails()
    {
        QFETCH(QString, blocker);
        QFETCH(int, reason);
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
        // The case leaves open which of the three calls throws; what matters is that the failure
        // has surfaced by the time the key is closed.
        try {
            key.openKey(true);
            key.writeInteger(QStringLiteral("DefTop"), 10);
            key.closeKey();
            QFAIL("the write was reported as done");
        } catch (const Error &e) {
            // qt_error_string gives the system's own text for the code, so the comparison holds in
            // whatever language the system reports it.
            QCOMPARE(e.message(), Texts::settingsSaveFailed(key.filePath(), qt_error_string(reason)));
        }
        if (blocker == QLatin1String("dir"))
            QVERIFY(QFileInfo(tmp.filePath(QStringLiteral("plain"))).isFile());
        else
            QVERIFY(QFileInfo(key.filePath()).isDir());
        // The one entry is the blocker itself. Hidden names are listed too, so a leftover
        // temporary file would count.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
    }

    // A store that a hand edit left unparsable in part still takes every write, and the file is whole again.
    void damagedStoreTakesWrites()
    {
        QTemporaryDir tmp;
        // The header's closing bracket is missing, which QSettings reports as a format error; the
        // status check below needs that gone.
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

    // A close writes the file once: the key's own lines change in place, new ones join the root section,
    // and every other line (comments, other sections, other programs' values, odd spacing) stays as it was.
    void foreignLinesStayAsTheyAre()
    {
        QTemporaryDir tmp;
        // The text mixes CRLF ends, a second spelling of Top, a percent-encoded name and a
        // namesake in another section, so a store that was parsed and written anew wouldn't match
        // the expected bytes.
        const QByteArray before = "; kept comment\r\n[General]\r\nforeign = spaced value\r\nTop=1\r\nTOP=2\r\n"
                                  "Stop%20on%20move=1\r\nlist=a, b\r\n\r\n[Other]\r\nTop=9\r\nx\\y=z\r\n";
        writeRaw(tmp.path(), before);
        {
            SettingsKey key(tmp.path());
            QVERIFY(key.openKey(false));
            QCOMPARE(key.readInteger(QStringLiteral("top")), std::optional<int>(1)); // the first spelling counts
            QCOMPARE(key.readBool(QStringLiteral("Stop on move")), std::optional<bool>(true));
            // The new value goes into the first Top line and the TOP line disappears, so one
            // spelling remains.
            key.writeInteger(QStringLiteral("Top"), 5);
            key.writeInteger(QStringLiteral("Left"), 6);
            QVERIFY(key.deleteValue(QStringLiteral("stop on move")));
            key.closeKey();
        }
        const QByteArray after = TestSupport::readFile(QDir(tmp.path()).filePath(QLatin1String(SettingsKey::FileName)));
        // Left is added after the last line of the root section, before the blank line that
        // precedes [Other]. It ends in a bare LF, while the changed Top line keeps its CRLF. The
        // deleted line goes together with its line end.
        QCOMPARE(after, QByteArray("; kept comment\r\n[General]\r\nforeign = spaced value\r\nTop=5\r\n"
                                   "list=a, b\r\nLeft=6\n\r\n[Other]\r\nTop=9\r\nx\\y=z\r\n"));
        QSettings raw(QDir(tmp.path()).filePath(QLatin1String(SettingsKey::FileName)), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("Left")).toString(), QStringLiteral("6"));
        QCOMPARE(raw.value(QStringLiteral("Other/Top")).toString(), QStringLiteral("9"));
        QCOMPARE(raw.value(QStringLiteral("foreign")).toString(), QStringLiteral("spaced value"));

        // A key opened and closed without a change does not touch the file.
        const QDateTime stamp = QFileInfo(QDir(tmp.path()).filePath(QLatin1String(SettingsKey::FileName))).lastModified();
        // Without the pause, a rewrite could fall within the same timestamp step and go unnoticed.
        QTest::qSleep(20);
        SettingsKey again(tmp.path());
        QVERIFY(again.openKey(true));
        again.closeKey();
        QCOMPARE(QFileInfo(again.filePath()).lastModified(), stamp);
    }

    // A store that is no regular file is read as far as it answers at once, never blocks the start, and is
    // never written, unlinked or renamed over; a link to a regular file is followed and stays a link.
    void storeThatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replaced"); // the close writes the values (into the link's target)
        // Opening a pipe for reading normally waits for a writer, so a plain open would hang the
        // start.
        QTest::newRow("fifo") << QStringLiteral("fifo") << false;
        QTest::newRow("link to a fifo") << QStringLiteral("link fifo") << false;
        QTest::newRow("null device") << QStringLiteral("null") << false;
        // Reading this device never reaches an end, so a read of the whole store would not return.
        QTest::newRow("link to a zero device") << QStringLiteral("link zero") << false;
        QTest::newRow("link to a file in another folder") << QStringLiteral("link file") << true;
        QTest::newRow("dangling link") << QStringLiteral("link missing") << true;
    }
    void storeThatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, replaced);
        QTemporaryDir tmp;
        const QString config = tmp.filePath(QStringLiteral("config"));
        const QString elsewhere = tmp.filePath(QStringLiteral("dotfiles"));
        QVERIFY(QDir().mkpath(config));
        QVERIFY(QDir().mkpath(elsewhere));
        const QString store = QDir(config).filePath(QLatin1String(SettingsKey::FileName));
        const QString target = QDir(elsewhere).filePath(QStringLiteral("quorvane.ini"));
        using TestSupport::Node;
        // Nodes without a link go in the store's own place, the others into the second folder. For
        // "link missing" no branch applies and the target stays absent.
        if (kind == QLatin1String("fifo"))
            QVERIFY(TestSupport::makeNode(store, Node::Fifo));
        else if (kind == QLatin1String("null"))
            QVERIFY(TestSupport::makeNode(store, Node::NullDevice));
        else if (kind == QLatin1String("link fifo"))
            QVERIFY(TestSupport::makeNode(target, Node::Fifo));
        else if (kind == QLatin1String("link zero"))
            QVERIFY(TestSupport::makeNode(target, Node::ZeroDevice));
        else if (kind == QLatin1String("link file"))
            QVERIFY(TestSupport::writeFile(target, "[General]\nTop=5\n")
                    && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        // The link's text is relative and counts from the folder that holds the link, not from the
        // working directory; a writer that follows it must resolve it that way.
        if (kind.startsWith(QLatin1String("link")))
            QVERIFY(QFile::link(QStringLiteral("../dotfiles/quorvane.ini"), store));
        // Taken before the key runs. The owner-only rights set on the linked file above help to
        // show a replacement made with default rights.
        const QFileInfo before(kind.startsWith(QLatin1String("link")) ? target : store);
        const bool existed = before.exists();
        const QFile::Permissions permissions = existed ? before.permissions() : QFile::Permissions();

        // This is also a check: QTest fails a case whose announced message never comes. It has to
        // be registered before the key can warn.
        if (!replaced)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(Texts::stateFileLeftAlone(store)));
        {
            SettingsKey key(config);
            // The open succeeds for a pipe or device as well, and the key then acts as if it held
            // no value.
            QVERIFY(key.openKey(true));
            QCOMPARE(key.readInteger(QStringLiteral("Top")), kind == QLatin1String("link file") ? std::optional<int>(5)
                                                                                                 : std::nullopt);
            key.writeInteger(QStringLiteral("Left"), 7);
            key.closeKey();
        }
        if (kind == QLatin1String("fifo"))
            QVERIFY(QFileInfo(store).isSymLink() == false && !QFileInfo(store).isFile());
        // On Linux, character device 1, 3 is the null device and 1, 5 the zero device: the node
        // must still be what it was.
        if (kind == QLatin1String("null"))
            QVERIFY(TestSupport::isCharDevice(store, 1, 3));
        if (kind == QLatin1String("link zero"))
            QVERIFY(TestSupport::isCharDevice(target, 1, 5));
        if (kind.startsWith(QLatin1String("link"))) {
            QVERIFY(QFileInfo(store).isSymLink());
            QCOMPARE(QFileInfo(store).symLinkTarget(), QFileInfo(target).absoluteFilePath());
        }
        if (replaced) {
            QVERIFY(QFileInfo(target).isFile());
            SettingsKey key(config);
            QVERIFY(key.openKey(false));
            QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<int>(7));
            if (existed)
                QCOMPARE(QFileInfo(target).permissions(), permissions);
        }
        // No temporary file is left behind in either folder.
        QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QLatin1String(SettingsKey::FileName)});
        // QDir::System is what makes pipes, devices and broken links show up. A link row has one
        // entry here, including the dangling link, whose target the close has made; the rows
        // without a link leave the folder empty.
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(),
                 kind.startsWith(QLatin1String("link")) ? 1 : 0);
        QVERIFY(TestSupport::systemDevicesIntact());
    }

    // QTest runs this slot once after the last test, wherever it is declared, so the devices are
    // checked even when a case stopped early.
    void cleanupTestCase() { QVERIFY(TestSupport::systemDevicesIntact()); }

    void overrideDecidesTheDirectory()
    {
        QTemporaryDir tmp;
        ConfigDirectory::setOverride(tmp.path());
        QCOMPARE(ConfigDirectory::path(), tmp.path());
        QCOMPARE(SettingsKey().filePath(), tmp.filePath(QLatin1String(SettingsKey::FileName)));
        // The override is shared by the whole process. The empty string clears it again, or later
        // keys without a directory would go to the deleted temporary folder.
        ConfigDirectory::setOverride(QString());
        QVERIFY(ConfigDirectory::path() != tmp.path());
    }
};

QTEST_GUILESS_MAIN(TestSettingsKey)
#include "tst_settingskey.moc"
