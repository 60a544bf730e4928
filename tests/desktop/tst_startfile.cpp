// The file named on the command line: opened from the event loop as a drop of it would be, with the errors of Open.
#include "core/EditState.h"
#include "core/FileNames.h"
#include "core/MediaTime.h"
#include "core/Texts.h"
#include "fixtures/VorbisFixture.h"
#include "settings/SettingsKey.h"
#include "ui/Application.h"
#include "ui/CommandLine.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneWindows.h"
#include "ui/TrackBar.h"
#include "ui/WaveformView.h"
#include "ui/commands/FileDialog.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
// Runs the event loop until the queue has run empty once, which runs the idle refresh of the read-outs
// (aboutToBlock never fires inside qWait).
void waitForIdle()
{
    // The spy is connected before the timer is armed, so a signal emitted once the wait begins is
    // not missed.
    QSignalSpy idle(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock);
    // The empty callback gives an otherwise quiet loop an event to wake for, after which it goes
    // back to blocking. The wait ends at the first aboutToBlock, or after one second without
    // failing the test.
    QTimer::singleShot(50, [] {});
    idle.wait(1000);
}
} // namespace

// Runs openAtStart against a real main window and checks the outcome through the window's state,
// title and read-outs, and through the messages collected in m_errors. The media folder is filled
// once and shared, while init and cleanup give each test and each data row new windows and an
// empty message list. The tests of startFileName and onlyPrints call free functions and use
// neither the windows nor the media.
class TstStartFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnceTheEventLoopRuns();
    void refusedFileGivesTheMessageOfOpen_data();
    void refusedFileGivesTheMessageOfOpen();
    void folderIsRefusedAsADrop();
    void noFileOpensNothing();
    void startFileName_data();
    void startFileName();
    void onlyPrints_data();
    void onlyPrints();

private:
    QString path(const QString &name) const { return QDir(m_media.path()).filePath(name); }
    // Valid only between init and cleanup, while m_windows holds an object.
    TQuorvaneMain &main() { return *m_windows->QuorvaneMain; }

    QTemporaryDir m_config;
    QTemporaryDir m_media;
    std::unique_ptr<TQuorvaneWindows> m_windows;
    // Filled by the error reporter, in the order in which messages arrive.
    QStringList m_errors;
};

void TstStartFile::initTestCase()
{
    QVERIFY(m_config.isValid() && m_media.isValid());
    // Both overrides are set before init creates the first window, so that the windows work with
    // the temporary folder.
    ConfigDirectory::setOverride(m_config.path());
    TWaveformView::setCacheFolderOverride(m_config.filePath(QStringLiteral("waveforms")));
    // The reporter appends to this list instead of needing someone to answer a message, and it
    // stays installed for all tests.
    TApplication::setErrorReporter([this](const QString &text) { m_errors << text; });
    QString error;
    QVERIFY2(writeVorbisFixture(path(QStringLiteral("Morning Song.ogg")), 44100, 2, 3.5, {}, &error), qPrintable(error));
    QFile junk(path(QStringLiteral("junk.ogg")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // An Ogg page begins with the bytes OggS, so 4096 times the letter x holds no page despite the
    // file's extension.
    junk.write(QByteArray(4096, 'x'));
    // A folder with an .ogg name, so that its extension cannot be what gets it refused.
    QVERIFY(QDir(m_media.path()).mkdir(QStringLiteral("Live.ogg")));
}

void TstStartFile::init()
{
    m_errors.clear();
    m_windows = std::make_unique<TQuorvaneWindows>();
    main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
}

void TstStartFile::cleanup()
{
    m_windows.reset();
}

void TstStartFile::opensOnceTheEventLoopRuns()
{
    const QString file = path(QStringLiteral("Morning Song.ogg"));
    openAtStart(main(), file);
    // Nothing happens before the event loop runs: the window is shown first.
    QVERIFY(!main().State.IsFileOpen());
    QTRY_VERIFY(main().State.IsFileOpen());
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(main().windowTitle(), QStringLiteral("Quorvane - Morning Song.ogg"));
    QCOMPARE(main().OpenDialog->FileName, file);
    QCOMPARE(main().State.SelEnd, main().State.Duration);
    // Times are in 100-ns units: the fixture's 3.5 seconds are 35,000,000, and the duration may
    // differ by less than 0.1 second.
    QVERIFY(std::abs(main().State.Duration - 35'000'000) < 1'000'000);
    // The panels are refreshed when the loop goes idle, so their texts can lag behind State until
    // then.
    waitForIdle();
    QCOMPARE(main().panelText(1), Texts::end() + QStringLiteral(": ") + FormatMediaTime(main().State.Duration));
    QCOMPARE(main().panelText(0), Texts::start() + QStringLiteral(": 00:00:00.000"));
    QCOMPARE(main().panelText(2), Texts::current() + QStringLiteral(": 00:00:00.000"));
    QVERIFY(main().TrackBar->isEnabled());
    QCOMPARE(main().TrackBar->maximum(), TrackMaximum(main().State.Duration));
}

void TstStartFile::refusedFileGivesTheMessageOfOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("missing.ogg");
    QTest::newRow("not Ogg") << QStringLiteral("junk.ogg");
}

// The message is compared with the one the Open handler itself gives for the same name, in a window of its own.
void TstStartFile::refusedFileGivesTheMessageOfOpen()
{
    QFETCH(QString, name);
    const QString file = path(name);
    {
        // The scope destroys this second set of windows before the start file is opened in the one
        // from init.
        TQuorvaneWindows viaOpen;
        viaOpen.QuorvaneMain->OpenDialog->FileName = file;
        TApplication::runGuarded([&viaOpen] { viaOpen.QuorvaneMain->OpenExecute(); });
    }
    // Exactly one message is required before constFirst, which must not be called on an empty
    // list.
    QCOMPARE(m_errors.size(), 1);
    const QStringList fromOpen = m_errors;
    QVERIFY(fromOpen.constFirst().contains(file));
    // Without this the comparison below would succeed at once on the messages left by the Open
    // handler.
    m_errors.clear();

    openAtStart(main(), file);
    QTRY_COMPARE(m_errors, fromOpen);
    QCOMPARE(main().windowTitle(), QStringLiteral("Quorvane"));
    QVERIFY(!main().TrackBar->isEnabled());
}

void TstStartFile::folderIsRefusedAsADrop()
{
    const QString folder = path(QStringLiteral("Live.ogg"));
    openAtStart(main(), folder);
    QTRY_COMPARE(m_errors, QStringList{TApplication::errorText(folder + QLatin1Char(' ') + Texts::isADirectory())});
    QVERIFY(!main().State.IsFileOpen());
    // Unlike a successful open, the refusal must not leave its name in the dialog.
    QVERIFY(main().OpenDialog->FileName != folder);
}

void TstStartFile::noFileOpensNothing()
{
    const QString before = main().OpenDialog->FileName;
    openAtStart(main(), QString());
    // There is no change to poll for, so a fixed time lets any work queued by the call run before
    // the checks.
    QTest::qWait(50);
    QCOMPARE(m_errors, QStringList());
    QVERIFY(!main().State.IsFileOpen());
    QCOMPARE(main().OpenDialog->FileName, before);
}

void TstStartFile::startFileName_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");
    const QString cwd = QDir::currentPath();
    QTest::newRow("relative") << QStringLiteral("a.ogg") << cwd + QStringLiteral("/a.ogg");
    QTest::newRow("dots") << QStringLiteral("./x/../b c.ogg") << cwd + QStringLiteral("/b c.ogg");
    QTest::newRow("absolute") << QStringLiteral("/srv/media/a.ogg") << QStringLiteral("/srv/media/a.ogg");
    QTest::newRow("file URL") << QStringLiteral("file:///srv/Morning%20Song.ogg") << QStringLiteral("/srv/Morning Song.ogg");
    // Without slashes after the colon, the argument is expected to be taken as a relative file
    // name.
    QTest::newRow("name that only looks like a scheme") << QStringLiteral("file:a.ogg") << cwd + QStringLiteral("/file:a.ogg");
    // A name that is not UTF-8, as the program's arguments give it, and as a file URL of its bytes.
    QTest::newRow("Latin-1 byte") << fileNameFromBytes("/srv/caf\xe9.ogg") << fileNameFromBytes("/srv/caf\xe9.ogg");
    // %E9 is the single byte, %20 a space, and %231 is %23, the number sign, followed by the digit
    // 1. In the C++ literals a hex digit must not directly follow \xe9, or it would become part of
    // the escape.
    QTest::newRow("file URL of a Latin-1 byte") << QStringLiteral("file:///srv/caf%E9%20%231.ogg")
                                                << fileNameFromBytes("/srv/caf\xe9 #1.ogg");
}

void TstStartFile::startFileName()
{
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    // The leading colons are needed: inside the class the plain name means this test slot.
    QCOMPARE(::startFileName(argument), expected);
}

void TstStartFile::onlyPrints_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("prints");
    QTest::newRow("nothing") << QStringList{} << false;
    QTest::newRow("a file") << QStringList{QStringLiteral("a.ogg")} << false;
    QTest::newRow("--help") << QStringList{QStringLiteral("a.ogg"), QStringLiteral("--help")} << true;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << true;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << true;
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << true;
    QTest::newRow("--help-all needs the window system") << QStringList{QStringLiteral("--help-all")} << false;
    // After the double dash, arguments are file names even when they look like options.
    QTest::newRow("a file named --help") << QStringList{QStringLiteral("--"), QStringLiteral("--help")} << false;
    QTest::newRow("Qt's own option") << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << false;
}

void TstStartFile::onlyPrints()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, prints);
    // Owns the bytes that argv points into, so it must outlive the call; the program name comes
    // first, as in a real argv.
    std::vector<QByteArray> storage{QByteArrayLiteral("quorvane")};
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    // The loop needs a reference: pointers into copies would dangle. It runs only after storage is
    // complete.
    for (QByteArray &bytes : storage)
        argv.push_back(bytes.data());
    // The terminating null is not counted in argc: for a.ogg and --help, argc is 3 and argv has 4
    // entries.
    argv.push_back(nullptr);
    QCOMPARE(commandLineOnlyPrints(int(storage.size()), argv.data()), prints);
}

QTEST_MAIN(TstStartFile)
#include "tst_startfile.moc"
