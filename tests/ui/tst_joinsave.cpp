// Remove selection and Save segments as one file through the main window: the command with the marks set (or
// the segment list's rows, in list order), the Save dialog accepted with a typed name, the progress dialog; the
// file written is one chained file that libvorbisfile decodes as the kept ranges one after the other. For a
// file with video both commands are disabled, as Save segments as one file is while the list is empty, and
// their tooltip says why.
#include "core/Texts.h"
#include "fixtures/VorbisFixture.h"
#include "settings/SettingsKey.h"
#include "support/UiTestSupport.h"
#include "ui/Application.h"
#include "ui/commands/Command.h"
#include "ui/QuorvaneMain.h"
#include "ui/QuorvaneSave.h"
#include "ui/QuorvaneWindows.h"
#include "ui/SegmentPanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace TestSupport;

namespace {
constexpr int SampleRate = 44100;

// Accepts the Save dialog, once it shows, with `name` typed into it.
void acceptSaveDialogWith(QObject *context, const QString &name)
{
    QTimer::singleShot(0, context, [name] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *edit = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (edit) {
            edit->setText(name);
            static_cast<QDialog *>(dialog)->accept();
        }
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
}
} // namespace

class TestJoinSave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void removeSelection_data();
    void removeSelection();
    void rangesAsOneFile();
    void segmentsAsOneFile();
    void disabledForVideo();

private:
    bool openFile(const QString &file);
    void select(qint64 startMs, qint64 endMs);
    void checkJoined(const QString &output, const std::vector<std::pair<qint64, qint64>> &keptMs);
    QTemporaryDir m_dir;
    QString m_file; // 3 s, 44.1 kHz stereo
    std::vector<float> m_pcm;
    int m_saved = 0;
    std::unique_ptr<TQuorvaneWindows> m_windows;
    TQuorvaneMain *w = nullptr;
};

void TestJoinSave::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("config"))));
    ConfigDirectory::setOverride(m_dir.filePath(QStringLiteral("config")));
    m_file = m_dir.filePath(QStringLiteral("tone.ogg"));
    QString error;
    QVERIFY2(writeVorbisFixture(m_file, SampleRate, 2, 3.0, {}, &error), qPrintable(error));
    m_pcm = decodeWithVorbisfile(m_file);
    QVERIFY(!m_pcm.empty());
}

void TestJoinSave::init()
{
    m_windows = std::make_unique<TQuorvaneWindows>();
    w = m_windows->QuorvaneMain.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void TestJoinSave::cleanup()
{
    m_windows.reset();
    w = nullptr;
}

bool TestJoinSave::openFile(const QString &file)
{
    ErrorRecorder errors;
    w->OpenDialog->FileName = file;
    TApplication::runGuarded([this] { w->OpenExecute(); });
    if (!errors.texts.isEmpty() || !w->State.IsFileOpen())
        return false;
    return pollUntil([this] { return w->State.GetPlayState() == State_Paused; }, 10000, 10);
}

void TestJoinSave::select(qint64 startMs, qint64 endMs)
{
    w->State.SeekTo(ms(startMs));
    QVERIFY(w->MarkStart->execute());
    w->State.SeekTo(ms(endMs));
    QVERIFY(w->MarkEnd->execute());
    w->ApplicationIdle();
}

void TestJoinSave::checkJoined(const QString &output, const std::vector<std::pair<qint64, qint64>> &keptMs)
{
    std::vector<float> expected;
    for (const auto &[a, b] : keptMs) {
        const qint64 s0 = ms(a) * SampleRate / MediaTime::Second;
        const qint64 s1 = std::min<qint64>(ms(b) * SampleRate / MediaTime::Second, qint64(m_pcm.size()) / 2);
        expected.insert(expected.end(), m_pcm.begin() + s0 * 2, m_pcm.begin() + s1 * 2);
    }
    const std::vector<float> joined = decodeWithVorbisfile(output);
    QCOMPARE(joined.size(), expected.size());
    QVERIFY(joined == expected);
    std::vector<OggPageInfo> pages;
    QVERIFY(readOggPages(output, &pages));
    QCOMPARE(qint64(std::count_if(pages.begin(), pages.end(), [](const OggPageInfo &p) { return p.bos; })),
             qint64(keptMs.size()));
}

void TestJoinSave::removeSelection_data()
{
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<QList<qint64>>("keptMs");
    QTest::newRow("the middle") << 1000LL << 2200LL << QList<qint64>{0, 1000, 2200, 3000};
    QTest::newRow("the start") << 0LL << 1300LL << QList<qint64>{1300, 3000};
    QTest::newRow("the end") << 1750LL << 3000LL << QList<qint64>{0, 1750};
}

void TestJoinSave::removeSelection()
{
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(QList<qint64>, keptMs);
    QVERIFY(openFile(m_file));
    select(startMs, endMs);
    w->RemoveSelection->update();
    QVERIFY(w->RemoveSelection->isEnabled());
    const QString name = QStringLiteral("removed-%1").arg(++m_saved);
    acceptSaveDialogWith(this, name);
    ErrorRecorder errors;
    QVERIFY(w->RemoveSelection->execute());
    QCOMPARE(errors.texts, QStringList());
    const QString output = m_dir.filePath(name + QStringLiteral(".ogg"));
    QVERIFY(QFileInfo::exists(output));
    std::vector<std::pair<qint64, qint64>> kept;
    for (qsizetype i = 0; i + 1 < keptMs.size(); i += 2)
        kept.emplace_back(keptMs[i], keptMs[i + 1]);
    checkJoined(output, kept);
    // The window is as it was: the file open, the marks in place.
    QVERIFY(w->State.IsFileOpen());
    QCOMPARE(w->State.SelStart, ms(startMs));
}

// What the segment list calls with its rows: any ranges, in their order.
void TestJoinSave::rangesAsOneFile()
{
    QVERIFY(openFile(m_file));
    acceptSaveDialogWith(this, QStringLiteral("segments"));
    ErrorRecorder errors;
    bool saved = false;
    TApplication::runGuarded([&] {
        saved = w->SaveRangesAsOneFile({{ms(2100), ms(2900)}, {ms(300), ms(800)}, {ms(1200), ms(1250)}});
    });
    QCOMPARE(errors.texts, QStringList());
    QVERIFY(saved);
    checkJoined(m_dir.filePath(QStringLiteral("segments.ogg")), {{2100, 2900}, {300, 800}, {1200, 1250}});
}

// The list's rows in list order, not the selection; no rows, no command, and the tooltip says why.
void TestJoinSave::segmentsAsOneFile()
{
    QVERIFY(openFile(m_file));
    w->Segments->setSegments({}); // whatever the recent files brought back
    select(500, 1500);
    w->SaveSegmentsAsOneFile->update();
    QVERIFY(!w->SaveSegmentsAsOneFile->isEnabled());
    QCOMPARE(w->SaveSegmentsAsOneFile->hint(), Texts::joinNeedsSegments());
    for (const auto &[a, b] : std::vector<std::pair<qint64, qint64>>{{300, 800}, {2100, 2900}, {1200, 1250}}) {
        select(a, b);
        QVERIFY(w->AddSelection->execute());
    }
    QVERIFY(w->Segments->moveRow(1, 0));
    select(100, 200);
    w->SaveSegmentsAsOneFile->update();
    QVERIFY(w->SaveSegmentsAsOneFile->isEnabled());
    QVERIFY(w->SaveSegmentsAsOneFile->hint() != Texts::joinNeedsSegments());
    acceptSaveDialogWith(this, QStringLiteral("list"));
    ErrorRecorder errors;
    QVERIFY(w->SaveSegmentsAsOneFile->execute());
    QCOMPARE(errors.texts, QStringList());
    checkJoined(m_dir.filePath(QStringLiteral("list.ogg")), {{2100, 2900}, {300, 800}, {1200, 1250}});
    // Remove selection goes on taking the selection, whatever the list holds.
    w->RemoveSelection->update();
    QVERIFY(w->RemoveSelection->isEnabled());
    w->Segments->setSegments({});
    w->SaveSegmentsAsOneFile->update();
    QVERIFY(!w->SaveSegmentsAsOneFile->isEnabled());
}

void TestJoinSave::disabledForVideo()
{
    const QString video = qEnvironmentVariable("QUORVANE_FIXTURES") + QStringLiteral("/ogm/xvid-vorbis-text.ogm");
    QVERIFY2(QFileInfo::exists(video), qPrintable(video));
    QVERIFY(openFile(video));
    select(500, 1500);
    QVERIFY(w->AddSelection->execute());
    for (TCommand *command : {w->RemoveSelection, w->SaveSegmentsAsOneFile}) {
        command->update();
        QVERIFY(!command->isEnabled());
        QCOMPARE(command->hint(), Texts::joinWithPictures());
    }
    // A file of sound only enables them again, with their own hints.
    QVERIFY(openFile(m_file));
    select(500, 1500);
    if (w->Segments->isEmpty())
        QVERIFY(w->AddSelection->execute());
    for (TCommand *command : {w->RemoveSelection, w->SaveSegmentsAsOneFile}) {
        command->update();
        QVERIFY(command->isEnabled());
        QVERIFY(command->hint() != Texts::joinWithPictures());
    }
}

QTEST_MAIN(TestJoinSave)
#include "tst_joinsave.moc"
