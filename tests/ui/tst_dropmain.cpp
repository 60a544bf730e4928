// Files dropped on the real main window: one file opens, anything else is refused with one message.
#include "core/EditState.h"
#include "core/ExcerptName.h"
#include "core/FileNames.h"
#include "fixtures/VorbisFixture.h"
#include "settings/SettingsKey.h"
#include "support/UiTestSupport.h"
#include "ui/Application.h"
#include "ui/commands/Command.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneSave.h"
#include "ui/QuorvaneWindows.h"
#include "ui/TrackBar.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

// Runs the drop through the program's real windows. Each test gets a new set of windows and the
// shared media files, and judges the result by the recorded error texts and the state of the main
// window.
class TstDropMain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneFileOpens();
    void droppedNameStaysInOpenDialog();
    void twoFilesAreRefused();
    void twoFilesKeepTheOpenFile();
    void folderIsRefused_data();
    void folderIsRefused();
    void unsupportedFileShowsOpenError();
    void dropStillWorksAfterAlwaysOnTop();
    void nameThatIsNotUtf8OpensPlaysAndSaves_data();
    void nameThatIsNotUtf8OpensPlaysAndSaves();

private:
    QString path(const QString &name) const { return QDir(m_media.path()).filePath(name); }
    // Drags urls over the widget under the mouse (the trackbar, a child of the window) and drops them.
    bool drop(const QStringList &names);
    // Takes finished URLs, so that a test can pass percent-encoded bytes that a QString name could
    // not express.
    bool dropUrls(const QList<QUrl> &urls);
    // Valid between init() and cleanup(), as it dereferences m_windows without a check. Inside the
    // class the name hides the global main().
    TQuorvaneMain &main() { return *m_windows->QuorvaneMain; }

    QTemporaryDir m_config;
    QTemporaryDir m_media;
    std::unique_ptr<TQuorvaneWindows> m_windows;
    TestSupport::ErrorRecorder m_errors;
};

void TstDropMain::initTestCase()
{
    QVERIFY(m_config.isValid() && m_media.isValid());
    // Has to come before init() creates the first windows, so that they start with the temporary
    // directory in place.
    ConfigDirectory::setOverride(m_config.path());
    QString error;
    QVERIFY2(writeVorbisFixture(path(QStringLiteral("one.ogg")), 44100, 2, 2.0, {}, &error), qPrintable(error));
    QVERIFY2(writeVorbisFixture(path(QStringLiteral("two.ogg")), 22050, 1, 1.0, {}, &error), qPrintable(error));
    QVERIFY(QDir(m_media.path()).mkdir(QStringLiteral("Live")));
    // The name ends in .ogg but the content is 4096 times the letter x, so the refusal has to come
    // from the content.
    QVERIFY(TestSupport::writeFile(path(QStringLiteral("junk.ogg")), QByteArray(4096, 'x')));
}

// Errors are cleared before the windows are built, so the last check also catches a message raised
// during startup.
void TstDropMain::init()
{
    m_errors.texts.clear();
    m_windows = std::make_unique<TQuorvaneWindows>();
    main().show();
    QVERIFY(QTest::qWaitForWindowExposed(&main()));
    QVERIFY(m_errors.texts.isEmpty());
}

// Destroys the windows after each test, so no open file or dialog name reaches the next one.
void TstDropMain::cleanup()
{
    m_windows.reset();
}

bool TstDropMain::drop(const QStringList &names)
{
    QList<QUrl> urls;
    for (const QString &name : names)
        urls << QUrl::fromLocalFile(path(name));
    return dropUrls(urls);
}

bool TstDropMain::dropUrls(const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    // The events start at a child widget, so the drop also has to find its way up to the window.
    QWidget *target = main().TrackBar;
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropEvent(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropEvent);
    // The file is opened or refused from posted events; without this call the tests would look at
    // the state too early. The returned value tells whether the drag was accepted, and is true for
    // refused files too.
    QCoreApplication::sendPostedEvents();
    return dropEvent.isAccepted();
}

void TstDropMain::oneFileOpens()
{
    QVERIFY(drop({QStringLiteral("one.ogg")}));
    QCOMPARE(m_errors.texts, QStringList());
    QVERIFY(main().State.IsFileOpen());
    // Durations count units of 100 nanoseconds: the 2.0 second file gives about 20,000,000, and
    // 0.1 second either way is allowed.
    QVERIFY(main().State.Duration > 19'000'000 && main().State.Duration < 21'000'000);
    QVERIFY(main().windowTitle().contains(QStringLiteral("one.ogg")));
}

void TstDropMain::droppedNameStaysInOpenDialog()
{
    QVERIFY(drop({QStringLiteral("two.ogg")}));
    QCOMPARE(m_errors.texts, QStringList());
    QCOMPARE(main().OpenDialog->FileName, path(QStringLiteral("two.ogg")));
}

// The drag itself is accepted, and the refusal follows as a message. The dialog's file name must
// stay as it was, so it is read beforehand.
void TstDropMain::twoFilesAreRefused()
{
    const QString before = main().OpenDialog->FileName;
    QVERIFY(drop({QStringLiteral("one.ogg"), QStringLiteral("two.ogg")}));
    QCOMPARE(m_errors.texts, QStringList{QStringLiteral("Multiple dropped files are not allowed.")});
    QVERIFY(!main().State.IsFileOpen());
    QCOMPARE(main().OpenDialog->FileName, before);
}

void TstDropMain::twoFilesKeepTheOpenFile()
{
    QVERIFY(drop({QStringLiteral("one.ogg")}));
    const auto graph = main().State.Graph;
    QVERIFY(graph);
    // The same file twice still counts as two files.
    QVERIFY(drop({QStringLiteral("two.ogg"), QStringLiteral("two.ogg")}));
    QCOMPARE(m_errors.texts, QStringList{QStringLiteral("Multiple dropped files are not allowed.")});
    // The same graph as before shows that the open file was left alone, not closed and opened
    // again.
    QCOMPARE(main().State.Graph, graph);
    QCOMPARE(main().OpenDialog->FileName, path(QStringLiteral("one.ogg")));
}

// The second column names the first item that is refused. That one ends the drop, so two folders
// still give one message, and a missing file ahead of a folder is the one named.
void TstDropMain::folderIsRefused_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("refused");
    const QString live = QStringLiteral("Live");
    const QString one = QStringLiteral("one.ogg");
    const QString two = QStringLiteral("two.ogg");
    const QString gone = QStringLiteral("gone.ogg");
    QTest::newRow("folder alone") << QStringList{live} << live;
    QTest::newRow("folder after a file") << QStringList{one, live} << live;
    QTest::newRow("between two files") << QStringList{one, live, two} << live;
    QTest::newRow("two folders") << QStringList{live, live} << live;
    QTest::newRow("missing file first") << QStringList{gone, live, one} << gone;
}

void TstDropMain::folderIsRefused()
{
    QFETCH(QStringList, names);
    QFETCH(QString, refused);
    QVERIFY(drop(names));
    QCOMPARE(m_errors.texts, QStringList{path(refused) + QStringLiteral(" is a directory.")});
    // A file placed before the folder is not opened either, since the drop ends before its files
    // are handed over.
    QVERIFY(!main().State.IsFileOpen());
}

void TstDropMain::unsupportedFileShowsOpenError()
{
    QVERIFY(drop({QStringLiteral("junk.ogg")}));
    QCOMPARE(m_errors.texts.size(), 1);
    // The program's text, then after a blank line the reason that the refused graph gave; the refused
    // graph is gone and nothing is open.
    const QString text = QStringLiteral("File \"%1\" not supported\n\n").arg(path(QStringLiteral("junk.ogg")));
    QVERIFY2(m_errors.texts.constFirst().startsWith(text), qPrintable(m_errors.texts.constFirst()));
    // Longer than the fixed part means that a reason does follow the blank line.
    QVERIFY(m_errors.texts.constFirst().size() > text.size());
    QVERIFY(!main().State.Graph);
    QVERIFY(!main().State.IsFileOpen());
}

// The first round switches the flag on and the second switches it off. Changing window flags hides
// a widget in Qt, so each round waits for exposure before it drops. A different file per round
// keeps the second check from passing on the first round's name.
void TstDropMain::dropStillWorksAfterAlwaysOnTop()
{
    for (int i = 0; i < 2; ++i) {
        QVERIFY(main().AlwaysOnTop->execute());
        QVERIFY(QTest::qWaitForWindowExposed(&main()));
        QCOMPARE(main().windowFlags().testFlag(Qt::WindowStaysOnTopHint), i == 0);
        QVERIFY(main().acceptDrops());
        QVERIFY(drop({i == 0 ? QStringLiteral("one.ogg") : QStringLiteral("two.ogg")}));
        QCOMPARE(m_errors.texts, QStringList());
        QCOMPARE(main().OpenDialog->FileName, path(i == 0 ? QStringLiteral("one.ogg") : QStringLiteral("two.ogg")));
        QVERIFY(main().State.IsFileOpen());
    }
}

// A file whose name is not UTF-8, dropped as a file manager gives it (its bytes percent-encoded in the URL),
// opens under its own bytes, plays (the playback's URI is made from the bytes), and Save As proposes and
// writes an excerpt whose name keeps them.
void TstDropMain::nameThatIsNotUtf8OpensPlaysAndSaves_data()
{
    QTest::addColumn<QByteArray>("name");
    // In UTF-8 the byte E9 opens a three-byte sequence, and the full stop after it cannot continue
    // one.
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.ogg");
    // C3 asks for one continuation byte, but an opening parenthesis follows.
    QTest::newRow("invalid continuation") << QByteArray("a\xc3(b.ogg");
    QTest::newRow("spaces, percent and hash") << QByteArray("100% live #1 \xe9.ogg");
}

void TstDropMain::nameThatIsNotUtf8OpensPlaysAndSaves()
{
    QFETCH(QByteArray, name);
    // Paths are put together as bytes from here on, because decoding such a name to text and back
    // could change it.
    const QByteArray folder = QFile::encodeName(m_media.path());
    const QByteArray input = folder + '/' + name;
    const QByteArray excerpt = folder + "/Excerpt from " + name;
    // A symbolic link made by the system call gives one.ogg a second name with exactly these
    // bytes, so the duration expected below is that of one.ogg.
    QCOMPARE(::symlink(QFile::encodeName(path(QStringLiteral("one.ogg"))).constData(), input.constData()), 0);
    // A failing check returns from the function at once; the guard removes both names in that case
    // too.
    const auto cleanUp = qScopeGuard([&] {
        ::unlink(input.constData());
        ::unlink(excerpt.constData());
    });

    // The slash is exempt from encoding so that the folders stay separate. The name caf, E9, .ogg
    // becomes caf%E9.ogg, and # and % become %23 and %25.
    QVERIFY(dropUrls({QUrl::fromEncoded("file://" + input.toPercentEncoding("/"))}));
    QCOMPARE(m_errors.texts, QStringList());
    QVERIFY(main().State.IsFileOpen());
    QCOMPARE(fileNameBytes(main().OpenDialog->FileName), input);
    QVERIFY(main().State.Duration > 19'000'000 && main().State.Duration < 21'000'000);

    QVERIFY(main().Play->execute());
    // Playback may take a moment to start, so the state is polled for up to three seconds; the
    // graph is tested first because it can be null.
    QVERIFY(TestSupport::pollUntil([&] { return main().State.Graph && main().State.Graph->GetState(10) == State_Running; }, 3000));
    QVERIFY(main().Stop->execute());

    // Each mark follows its seek. The positions are 0.5 and 1.5 seconds, which leaves a one-second
    // excerpt inside the two-second file.
    main().State.SeekTo(5'000'000);
    QVERIFY(main().MarkStart->execute());
    main().State.SeekTo(15'000'000);
    QVERIFY(main().MarkEnd->execute());
    main().ApplicationIdle();
    QVERIFY(main().SaveAs->isEnabled());
    bool finished = false;
    // Connected before the save starts, because the flag is checked straight after it without
    // waiting.
    connect(main().ProgressDialog, &QDialog::finished, this, [&finished] { finished = true; });
    // The steps are called directly, in this order, and the guard turns an exception into a
    // recorded error that the next check would show.
    TApplication::runGuarded([this] {
        main().SaveAsBeforeExecute();
        main().SaveAsExecute();
    });
    QCOMPARE(m_errors.texts, QStringList());
    QVERIFY(finished);
    QCOMPARE(fileNameBytes(main().SaveDialog->FileName), excerpt);
    const int fd = ::open(excerpt.constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    char head[4] = {};
    QCOMPARE(::read(fd, head, 4), 4);
    ::close(fd);
    // Every Ogg page starts with these four bytes, so the excerpt exists under the expected bytes
    // and begins like an Ogg file.
    QCOMPARE(QByteArray(head, 4), QByteArray("OggS"));
}

// Written out instead of using QTEST_MAIN, because the windows need a TApplication. It is created
// first and so outlives the test object.
int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TstDropMain test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dropmain.moc"
