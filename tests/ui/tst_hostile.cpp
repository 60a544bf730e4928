// Damaged and foreign files through the main window, as a user meets them: the window's Open handler
// with the Open dialog's file name set, marks set by the Mark commands, Save As with the proposed name
// through the progress dialog. Each bad file gives its message box or a correct excerpt; the window stays usable; and no cut
// that failed is reported complete.
#include "core/ExcerptName.h"
#include "core/Texts.h"
#include "fixtures/DamagedOgg.h"
#include "fixtures/VorbisFixture.h"
#include "settings/SettingsKey.h"
#include "support/UiTestSupport.h"
#include "ui/Application.h"
#include "ui/commands/Command.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneSave.h"
#include "ui/QuorvaneWindows.h"
#include "ui/TrackBar.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstring>

using namespace TestSupport;

namespace {

constexpr int SampleRate = 44100;
constexpr int Channels = 2;

// While the progress dialog is shown: once an error has been shown over it (a cut that could not even
// start waits there for the user), press Cancel as the user would. A bound closes it in any case, so
// that a hang fails the test instead of stopping the run.
class CancelAfterError : public QObject {
public:
    CancelAfterError(TProgress *progress, const ErrorRecorder *errors)
    {
        connect(&m_poll, &QTimer::timeout, this, [this, progress, errors] {
            if (!progress->isVisible())
                return;
            if (!errors->texts.isEmpty()) {
                cancelled = true;
                progress->Cancel->click();
            } else if (m_elapsed.hasExpired(60000)) {
                timedOut = true;
                progress->done(QDialog::Rejected);
            }
        });
        m_elapsed.start();
        m_poll.start(5);
    }
    bool cancelled = false;
    bool timedOut = false;

private:
    QTimer m_poll;
    QElapsedTimer m_elapsed;
};

enum class Expect {
    OpenRefused, // the player refuses the file: its message, nothing open
    CutRefused,  // the file plays, the cut refuses it before writing: its message
    CutFails,    // the cut stops at the damage with a message: the excerpt is not reported complete
    Exact,       // the cut does not reach the damage: a correct excerpt, no message
};

} // namespace

Q_DECLARE_METATYPE(Expect)

class TestHostile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void badFileThroughTheWindow_data();
    void badFileThroughTheWindow();
    void refusedFilesOneAfterAnother();
    void refusedFileKeepsTheOpenFile_data();
    void refusedFileKeepsTheOpenFile();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString make(const QString &kind);
    bool openFile(const QString &file, const ErrorRecorder &errors);
    static bool isRefusal(const QStringList &texts, const QString &file);
    QStringList enabledFileCommands();
    void markSelection(qint64 startMs, qint64 endMs);
    QString saveWithProposal(ErrorRecorder &errors, bool *reportedComplete, bool *timedOut);
    void goodFileStillOpensAndCuts();
    void verifyExactExcerpt(const QString &output, REFERENCE_TIME start, REFERENCE_TIME end);

    QTemporaryDir m_dir;
    QString m_good;          // 3 s, 44.1 kHz stereo, small pages
    std::vector<float> m_goodPcm;
    std::vector<OggPageInfo> m_pages;
    int m_made = 0;
    std::unique_ptr<TQuorvaneWindows> m_windows;
    TQuorvaneMain *w = nullptr;
};

void TestHostile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The window reads its settings and layout here, never from the user's own files.
    QVERIFY(QDir().mkpath(path(QStringLiteral("config"))));
    ConfigDirectory::setOverride(path(QStringLiteral("config")));
    m_good = path(QStringLiteral("good.ogg"));
    VorbisFixtureOptions opt;
    opt.packetsPerPage = 8;
    QString error;
    QVERIFY2(writeVorbisFixture(m_good, SampleRate, Channels, 3.0, opt, &error), qPrintable(error));
    m_goodPcm = decodeWithVorbisfile(m_good, nullptr, nullptr, &error);
    QVERIFY2(!m_goodPcm.empty(), qPrintable(error));
    QVERIFY2(readOggPages(m_good, &m_pages, &error), qPrintable(error));
    QVERIFY(m_pages.size() > 8);
}

void TestHostile::init()
{
    m_windows = std::make_unique<TQuorvaneWindows>();
    w = m_windows->QuorvaneMain.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void TestHostile::cleanup()
{
    m_windows.reset();
    w = nullptr;
}

// The damaged variant `kind` of the good file, in a folder of its own (the proposal lands beside it).
QString TestHostile::make(const QString &kind)
{
    const QString folder = path(QStringLiteral("%1-%2").arg(kind).arg(++m_made));
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/") + kind + QStringLiteral(".ogg");
    QString error;
    if (!writeDamagedOgg(m_good, kind, file, &error)) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    return file;
}

// True when `file` opened without a message and the player paused at its start.
bool TestHostile::openFile(const QString &file, const ErrorRecorder &errors)
{
    // What the Open command does once its dialog is accepted with `file`.
    w->OpenDialog->FileName = file;
    TApplication::runGuarded([this] { w->OpenExecute(); });
    if (!errors.texts.isEmpty() || !w->State.IsFileOpen())
        return false;
    return pollUntil([this] { return w->State.GetPlayState() == State_Paused; }, 10000, 10);
}

// The messages shown are one refusal of `file`: the program's text, then after a blank line the reason
// that the refused graph gave, if it gave one.
bool TestHostile::isRefusal(const QStringList &texts, const QString &file)
{
    const QString text = Texts::fileNotSupported(file);
    return texts.size() == 1 && (texts.first() == TApplication::errorText(text)
                                 || texts.first().startsWith(text + QStringLiteral("\n\n")));
}

// The marks as the user sets them: a seek, then Mark Start; a seek (endMs < 0: Go to End), then Mark End.
void TestHostile::markSelection(qint64 startMs, qint64 endMs)
{
    w->State.SeekTo(ms(startMs));
    QVERIFY(w->MarkStart->execute());
    if (endMs < 0)
        QVERIFY(w->GotoEnd->execute());
    else
        w->State.SeekTo(ms(endMs));
    QVERIFY(w->MarkEnd->execute());
    QCOMPARE(w->State.SelStart, ms(startMs));
    QCOMPARE(w->State.SelEnd, endMs < 0 ? w->State.Duration : ms(endMs));
    w->ApplicationIdle(); // the idle refresh enables Save As for a valid selection
    QVERIFY(w->SaveAs->isEnabled());
}

// Save As accepted with the proposed name; returns the name saved to. *reportedComplete: the progress dialog
// closed because the graph reported the excerpt complete; *timedOut: it stayed open without a message.
QString TestHostile::saveWithProposal(ErrorRecorder &errors, bool *reportedComplete, bool *timedOut)
{
    int result = -1;
    auto connection = connect(w->ProgressDialog, &QDialog::finished, this, [&result](int r) { result = r; });
    CancelAfterError cancel(w->ProgressDialog, &errors);
    // What the Save As command does when its dialog is accepted as proposed.
    TApplication::runGuarded([this] {
        w->SaveAsBeforeExecute();
        w->SaveAsExecute();
    });
    disconnect(connection);
    *timedOut = cancel.timedOut;
    *reportedComplete = result == QDialog::Accepted;
    return w->SaveDialog->FileName;
}

void TestHostile::verifyExactExcerpt(const QString &output, REFERENCE_TIME start, REFERENCE_TIME end)
{
    int rate = 0;
    int channels = 0;
    QString error;
    const std::vector<float> pcm = decodeWithVorbisfile(output, &rate, &channels, &error);
    QVERIFY2(!pcm.empty(), qPrintable(error));
    QCOMPARE(rate, SampleRate);
    QCOMPARE(channels, Channels);
    const qint64 s0 = start * SampleRate / MediaTime::Second;
    const qint64 s1 = end * SampleRate / MediaTime::Second;
    QCOMPARE(qint64(pcm.size()), (s1 - s0) * Channels);
    QVERIFY(std::memcmp(pcm.data(), m_goodPcm.data() + s0 * Channels, pcm.size() * sizeof(float)) == 0);
    std::vector<OggPageInfo> pages;
    QVERIFY2(readOggPages(output, &pages, &error), qPrintable(error));
    QVERIFY(pages.back().eos);
}

// After whatever went before, the window opens the good file and cuts it exactly.
void TestHostile::goodFileStillOpensAndCuts()
{
    ErrorRecorder errors;
    QVERIFY(openFile(m_good, errors));
    QCOMPARE(w->windowTitle(), QStringLiteral("Quorvane - good.ogg"));
    markSelection(1200, 2300);
    const QString output = path(QStringLiteral("Excerpt from good.ogg"));
    QFile::remove(output);
    bool complete = false;
    bool timedOut = false;
    QCOMPARE(saveWithProposal(errors, &complete, &timedOut), output);
    QVERIFY(!timedOut);
    QCOMPARE(errors.texts, QStringList());
    QVERIFY(complete);
    verifyExactExcerpt(output, ms(1200), ms(2300));
    QVERIFY(QFile::remove(output));
}

void TestHostile::badFileThroughTheWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs"); // -1: the end of the file
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<QString>("message"); // empty: any message

    QTest::newRow("empty file") << "empty" << 0LL << 0LL << Expect::OpenRefused << QString();
    QTest::newRow("not an Ogg file") << "text" << 0LL << 0LL << Expect::OpenRefused << QString();
    QTest::newRow("truncated inside the headers")
        << "inside-headers" << 0LL << 0LL << Expect::OpenRefused << QString();
    QTest::newRow("truncated after the headers")
        << "headers-only" << 0LL << 0LL << Expect::OpenRefused << QString();
    // The player ends the file before the broken page, so a selection can reach no further.
    QTest::newRow("truncated mid page, cut to its end")
        << "mid-page" << 500LL << -1LL << Expect::Exact << QString();
    QTest::newRow("truncated mid page, cut before it")
        << "mid-page" << 100LL << 900LL << Expect::Exact << QString();
    QTest::newRow("truncated at a page boundary, cut to its end")
        << "page-boundary" << 200LL << -1LL << Expect::Exact << QString();
    QTest::newRow("bad checksum, cut across it")
        << "bad-crc" << 500LL << 2500LL << Expect::CutFails << QString();
    QTest::newRow("bad checksum, cut before it") << "bad-crc" << 100LL << 900LL << Expect::Exact << QString();
    QTest::newRow("bad checksum, cut after it") << "bad-crc" << 2200LL << 2900LL << Expect::Exact << QString();
    QTest::newRow("pages without granule positions")
        << "no-granules" << 0LL << 0LL << Expect::OpenRefused << QString();
    QTest::newRow("chained file, cut in its first link") << "chained" << 500LL << 1500LL << Expect::Exact << QString();
    QTest::newRow("unknown stream kind")
        << "unknown-stream" << 500LL << 1500LL << Expect::CutRefused
        << Texts::streamCannotBeCut(Texts::streamName(777, QStringLiteral("unknown codec")));
}

void TestHostile::badFileThroughTheWindow()
{
    QFETCH(QString, kind);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(Expect, expect);
    QFETCH(QString, message);

    const QString input = make(kind);
    QVERIFY(!input.isEmpty());
    const QByteArray inputBytes = readFile(input);
    {
        ErrorRecorder errors;
        const bool opened = openFile(input, errors);
        if (expect == Expect::OpenRefused) {
            QVERIFY2(!opened, "the player opened a file it cannot play");
            QVERIFY2(isRefusal(errors.texts, input), qPrintable(errors.texts.join(QLatin1Char('\n'))));
            QCOMPARE(w->windowTitle(), QStringLiteral("Quorvane"));
            QVERIFY(!w->TrackBar->isEnabled());
            w->ApplicationIdle();
            QVERIFY(!w->SaveAs->isEnabled());
        } else {
            QVERIFY2(opened, qPrintable(errors.texts.join(QLatin1Char('\n'))));
            QCOMPARE(errors.texts, QStringList());
            markSelection(startMs, endMs);
            const REFERENCE_TIME selEnd = w->State.SelEnd;
            bool complete = false;
            bool timedOut = false;
            const QString output = saveWithProposal(errors, &complete, &timedOut);
            QVERIFY2(!timedOut, "the progress dialog stayed open without a message");
            QCOMPARE(output, ExtractFilePath(input) + QStringLiteral("Excerpt from ") + ExtractFileName(input));
            QVERIFY(!w->ProgressDialog->isVisible());
            QVERIFY(!w->ProgressDialog->Graph);
            switch (expect) {
            case Expect::Exact:
                QCOMPARE(errors.texts, QStringList());
                QVERIFY(complete);
                verifyExactExcerpt(output, ms(startMs), selEnd);
                break;
            case Expect::CutRefused:
                QCOMPARE(errors.texts, QStringList{TApplication::errorText(Texts::aboutFile(input, message))});
                QVERIFY(!complete);
                QVERIFY(!QFileInfo::exists(output) || QFileInfo(output).size() == 0); // refused before writing
                break;
            case Expect::CutFails: {
                QCOMPARE(errors.texts.size(), 1);
                QVERIFY(!errors.texts.constFirst().isEmpty());
                QVERIFY(!complete);
                // What the writer left is no finished excerpt: it does not end with an end-of-stream page.
                std::vector<OggPageInfo> pages;
                readOggPages(output, &pages);
                QVERIFY(pages.empty() || !pages.back().eos);
                break;
            }
            case Expect::OpenRefused:
                break;
            }
            // The main window is as Save As left it: the file open, paused, the marks in place.
            QVERIFY(w->State.IsFileOpen());
            QCOMPARE(w->State.GetPlayState(), State_Paused);
            QCOMPARE(w->State.SelStart, ms(startMs));
            QCOMPARE(w->State.SelEnd, selEnd);
        }
    }
    QCOMPARE(readFile(input), inputBytes); // the bad file itself is never touched
    goodFileStillOpensAndCuts();
}

// One window, every file the player refuses in a row, then a good file: no refusal leaves anything behind.
void TestHostile::refusedFilesOneAfterAnother()
{
    for (const char *kind : {"empty", "text", "inside-headers", "headers-only"}) {
        ErrorRecorder errors;
        const QString input = make(QLatin1String(kind));
        QVERIFY2(!openFile(input, errors), kind);
        QVERIFY2(isRefusal(errors.texts, input), qPrintable(errors.texts.join(QLatin1Char('\n'))));
        QCOMPARE(w->windowTitle(), QStringLiteral("Quorvane"));
        QVERIFY(!w->TrackBar->isEnabled());
    }
    goodFileStillOpensAndCuts();
}

// The commands a refused open must not change, with their state after the idle refresh.
QStringList TestHostile::enabledFileCommands()
{
    w->ApplicationIdle();
    QStringList enabled;
    for (TCommand *c : {w->Play, w->Stop, w->MarkStart, w->MarkEnd, w->GotoStart, w->GotoEnd, w->Close, w->SaveAs}) {
        c->update();
        if (c->isEnabled())
            enabled << c->objectName();
    }
    return enabled;
}

void TestHostile::refusedFileKeepsTheOpenFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("fileOpen");
    for (const char *kind : {"empty", "text", "dropped text"}) {
        QTest::addRow("%s, a file open", kind) << QString::fromLatin1(kind) << true;
        QTest::addRow("%s, nothing open", kind) << QString::fromLatin1(kind) << false;
    }
}

// A file that cannot be opened is tried before the open one is closed: the open file stays as it was,
// with its caption, trackbar, marks and commands; with nothing open, nothing is.
void TestHostile::refusedFileKeepsTheOpenFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, fileOpen);
    ErrorRecorder errors;
    if (fileOpen) {
        QVERIFY(openFile(m_good, errors));
        markSelection(500, 1500);
    }
    const QString title = w->windowTitle();
    const REFERENCE_TIME duration = w->State.Duration;
    const QStringList enabled = enabledFileCommands();
    QString input;
    if (kind == QLatin1String("dropped text")) {
        input = path(QStringLiteral("notes-%1.txt").arg(++m_made));
        QVERIFY(writeFile(input, "just some words\n"));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(input)});
        const QPoint at = w->TrackBar->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->TrackBar, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w->TrackBar, &drop);
        QCoreApplication::sendPostedEvents(); // the drop opens the file after the event
        QVERIFY(pollUntil([&] { return !errors.texts.isEmpty(); }, 10000, 10));
    } else {
        input = make(kind);
        openFile(input, errors);
    }
    QVERIFY2(isRefusal(errors.texts, input), qPrintable(errors.texts.join(QLatin1Char('\n'))));
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->State.IsFileOpen(), fileOpen);
    QCOMPARE(w->State.Duration, duration);
    QCOMPARE(w->TrackBar->isEnabled(), fileOpen);
    QCOMPARE(enabledFileCommands(), enabled);
    if (fileOpen) {
        QCOMPARE(w->State.SelStart, ms(500));
        QCOMPARE(w->State.SelEnd, ms(1500));
        QCOMPARE(w->State.GetPlayState(), State_Paused);
        QVERIFY(enabled.contains(QStringLiteral("Close")) && enabled.contains(QStringLiteral("Play")));
    } else {
        QCOMPARE(enabled, QStringList());
    }
}

int main(int argc, char **argv)
{
    // Errors reach the application object's error display, as in the program.
    QStandardPaths::setTestModeEnabled(true);
    TApplication app(argc, argv);
    TestHostile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hostile.moc"
