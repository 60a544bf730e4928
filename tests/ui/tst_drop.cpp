/*
 * Checks a drop component by sending it hand-made Qt drag and drop events and comparing the events
 * it raises, written out as text, with expected lists. A fixture supplies real paths in a
 * temporary directory, a log turns each callback into one line of text, and dropOn carries one
 * drag from enter to drop. The component answers the drop at once but raises its events from
 * posted events, so the log is filled after those have been sent. Tests that need to look between
 * these two moments build the events themselves. Each test has its own window, component and log,
 * while the fixture and the recorded errors are shared.
 */
#include "core/Error.h"
#include "ui/Application.h"
#include "support/UiTestSupport.h"
#include "ui/ExplorerDrop.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <QtTest>

// Files and folders to drop, in a temporary directory: a.ogg, b.ogm, c.opus, c.oga, c.ogv, a folder "Live", a
// folder "Other" and a file whose name is longer than 127 characters.
class DropFixture {
public:
    // The results of mkdir and writeFile are not looked at here; isValid() reports a fixture that
    // could not be set up. The four bytes of content are enough because the tests in this program
    // look at names and not at sound.
    DropFixture()
    {
        QDir root(m_dir.path());
        root.mkdir(QStringLiteral("Live"));
        root.mkdir(QStringLiteral("Other"));
        for (const QString &name : {QStringLiteral("a.ogg"), QStringLiteral("b.ogm"), QStringLiteral("c.opus"),
                                    QStringLiteral("c.oga"), QStringLiteral("c.ogv"), longName()})
            TestSupport::writeFile(root.filePath(name), "OggS");
    }
    // This gives 150 letters plus 12 more characters, 162 in all. The accented letters, spaces, #
    // and % also have to survive the trip through a URL, where # starts a fragment and % starts an
    // escape.
    static QString longName() { return QString(150, QLatin1Char('n')) + QStringLiteral(" \u00e9t\u00e9 #1%.ogg"); }
    // The long name is the last one written and the hardest on the file system, so its presence
    // stands for the rest of the setup.
    bool isValid() const { return m_dir.isValid() && QFile::exists(path(longName())); }
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    // A name containing "://" is used as a complete URL, and any other becomes a file URL inside
    // the fixture's directory. Existence is not checked, so "gone.ogg" gives a valid URL for a
    // missing file.
    QList<QUrl> urls(const QStringList &names) const
    {
        QList<QUrl> result;
        for (const QString &name : names)
            result << (name.contains(QLatin1String("://")) ? QUrl(name) : QUrl::fromLocalFile(path(name)));
        return result;
    }

private:
    // Removes the directory and everything in it when the fixture is destroyed.
    QTemporaryDir m_dir;
};

// Records the component's events as text, in the order they arrive.
struct EventLog {
    QStringList entries;
    // A copy of the component's list taken at the latest begin event, so it holds what the list
    // contained before the new drop filled it.
    QStringList filesAtBegin;

    // The handlers keep this log and the component by reference, so both must stay where they are
    // for as long as events can arrive. Without folderHandler the folder event stays unset, which
    // is a case of its own in the tests.
    void attach(TExplorerDrop &drop, bool folderHandler)
    {
        drop.OnBeginDrop = [this, &drop](QObject *sender) {
            entries << (sender == &drop ? QStringLiteral("begin") : QStringLiteral("begin(bad sender)"));
            filesAtBegin = drop.FFiles();
        };
        drop.OnDropped = [this, &drop](QObject *sender, const QStringList &files, int count, int x, int y) {
            entries << QStringLiteral("dropped%1 %2 [%3] at %4,%5")
                           .arg(sender == &drop ? QString() : QStringLiteral("(bad sender)"))
                           .arg(count)
                           .arg(files.join(QLatin1Char('|')))
                           .arg(x)
                           .arg(y);
            // Compares addresses, not contents: the handler must be given the component's own
            // list, and an equal copy would add an extra entry and fail the test.
            if (&files != &drop.FFiles())
                entries << QStringLiteral("files is not FFiles");
        };
        if (folderHandler) {
            drop.OnFolderNotAllowed = [this](QObject *sender, const QString &name) {
                // The expected texts read "refused <name>", so they hold for a null sender; any
                // other sender would show up as "refused(sender)".
                entries << QStringLiteral("refused%1 %2").arg(sender ? QStringLiteral("(sender)") : QString(), name);
            };
        }
    }
};

namespace {
QStringList sl(std::initializer_list<const char *> items)
{
    QStringList result;
    for (const char *item : items)
        result << QString::fromUtf8(item);
    return result;
}

// Delivers a drag of urls onto target as the window system would: enter, move, drop. Returns whether
// the drop was accepted.
bool dropOn(QWidget *target, const QList<QUrl> &urls, QPoint at = QPoint(17, 23))
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused enter ends the drag here, so the target gets no drop event and false means that
    // either step was refused.
    if (!enter.isAccepted())
        return false;
    // Qt hands the drop to the widget that accepted the enter before it, so the enter event cannot
    // be left out. Both events point to data without owning it, and it has to outlive them.
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The component reads the drop right after the event.
    QCoreApplication::sendPostedEvents();
    return drop.isAccepted();
}
} // namespace

class TstDrop : public QObject {
    Q_OBJECT
private slots:
    // A failure here makes Qt Test skip all test functions, so none of them runs against a
    // half-built directory.
    void initTestCase()
    {
        QVERIFY(m_fixture.isValid());
    }
    // The recorder is shared by all tests, and texts left from one would be counted in the next.
    void init() { m_errors.texts.clear(); }

    void eventsOfADrop_data();
    void eventsOfADrop();
    void previousFilesVisibleAtBegin();
    void dropOnAChildGivesDestinationCoordinates();
    void handlerErrorEndsTheDrop();
    void enabledNeedsADestination();
    void disabledDestinationRefusesDrags();
    void clearingTheDestinationUnhooks();
    void movingToAnotherDestination();
    void dragsWithoutLocalFilesAreRefused();
    void dropIsTakenAsACopy_data();
    void dropIsTakenAsACopy();

private:
    QString p(const QString &name) const { return m_fixture.path(name); }
    DropFixture m_fixture;
    TestSupport::ErrorRecorder m_errors;
};

// Each row gives what is dropped, the two settings and the complete event text. The position is
// 17,23 throughout because that is the default of dropOn.
void TstDrop::eventsOfADrop_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<bool>("allowFolders");
    QTest::addColumn<bool>("folderHandler");
    QTest::addColumn<QStringList>("expected"); // "<dir>" stands for the fixture's directory

    const QString long127 = DropFixture::longName();
    QTest::newRow("one file") << sl({"a.ogg"}) << false << true
                              << sl({"begin", "dropped 1 [<dir>/a.ogg] at 17,23"});
    QTest::newRow("an Opus file") << sl({"c.opus"}) << false << true
                                  << sl({"begin", "dropped 1 [<dir>/c.opus] at 17,23"});
    QTest::newRow("an Ogg video file") << sl({"c.ogv"}) << false << true
                                       << sl({"begin", "dropped 1 [<dir>/c.ogv] at 17,23"});
    QTest::newRow("two files") << sl({"a.ogg", "b.ogm"}) << false << true
                               << sl({"begin", "dropped 2 [<dir>/a.ogg|<dir>/b.ogm] at 17,23"});
    QTest::newRow("an Ogg FLAC file") << sl({"c.oga"}) << false << true
                                      << sl({"begin", "dropped 1 [<dir>/c.oga] at 17,23"});
    // A repeated file is counted each time it occurs, so three URLs with two different names give
    // a count of 3.
    QTest::newRow("duplicates kept in order") << sl({"b.ogm", "a.ogg", "b.ogm"}) << false << true
                                              << sl({"begin", "dropped 3 [<dir>/b.ogm|<dir>/a.ogg|<dir>/b.ogm] at 17,23"});
    // Built by hand because the name is a QString and sl() takes plain string literals.
    QTest::newRow("name longer than 127") << QStringList{long127} << false << true
                                          << QStringList{QStringLiteral("begin"), QStringLiteral("dropped 1 [<dir>/") + long127 + QStringLiteral("] at 17,23")};
    // The refusal comes before the dropped event, since the list is complete only after each item
    // has been looked at. The files on both sides of the folder are kept, and the count is 2 and
    // not 3.
    QTest::newRow("folder after a file, handler") << sl({"a.ogg", "Live", "b.ogm"}) << false << true
                                                  << sl({"begin", "refused <dir>/Live",
                                                                 "dropped 2 [<dir>/a.ogg|<dir>/b.ogm] at 17,23"});
    QTest::newRow("two folders and a file, no handler") << sl({"Live", "a.ogg", "Other"}) << false << false
                                                        << sl({"begin", "dropped 1 [<dir>/a.ogg] at 17,23"});
    // A drop from which nothing remains still ends with a dropped event, with count 0 and an empty
    // list.
    QTest::newRow("folders alone, no handler") << sl({"Live", "Other"}) << false << false
                                               << sl({"begin", "dropped 0 [] at 17,23"});
    QTest::newRow("folders alone, handler") << sl({"Live", "Other"}) << false << true
                                            << sl({"begin", "refused <dir>/Live", "refused <dir>/Other",
                                                           "dropped 0 [] at 17,23"});
    // A path that does not exist is handled like a folder and goes to the same handler.
    QTest::newRow("missing file is refused") << sl({"gone.ogg"}) << false << true
                                             << sl({"begin", "refused <dir>/gone.ogg", "dropped 0 [] at 17,23"});
    // With folders allowed, the missing file is passed on as well, so a receiver cannot rely on
    // the paths existing.
    QTest::newRow("AllowFolders takes everything") << sl({"Live", "a.ogg", "gone.ogg"}) << true << true
                                                   << sl({"begin",
                                                                  "dropped 3 [<dir>/Live|<dir>/a.ogg|<dir>/gone.ogg] at 17,23"});
    // An address that is not a local file is left out without a refusal event, whether folders are
    // allowed or not.
    QTest::newRow("remote address passed over") << sl({"https://example.org/x.ogg", "a.ogg"}) << false << true
                                                << sl({"begin", "dropped 1 [<dir>/a.ogg] at 17,23"});
    QTest::newRow("remote address, AllowFolders") << sl({"a.ogg", "https://example.org/x.ogg"}) << true << true
                                                  << sl({"begin", "dropped 1 [<dir>/a.ogg] at 17,23"});
}

void TstDrop::eventsOfADrop()
{
    QFETCH(QStringList, dropped);
    QFETCH(bool, allowFolders);
    QFETCH(bool, folderHandler);
    QFETCH(QStringList, expected);

    QWidget window;
    // Declared after the window, so it is destroyed first, while its destination still exists. The
    // other tests keep the same order.
    TExplorerDrop drop(&window);
    drop.setDestinationControl(&window);
    drop.setAllowFolders(allowFolders);
    EventLog log;
    log.attach(drop, folderHandler);

    // Acceptance says that the drag was taken, not that a file came through: the rows that end
    // with "dropped 0" pass here too.
    QVERIFY(dropOn(&window, m_fixture.urls(dropped)));
    const QString dir = QDir(p(QString())).path();
    // The directory differs from run to run, so it is put into the expected text here instead of
    // in the table.
    expected.replaceInStrings(QStringLiteral("<dir>"), dir);
    QCOMPARE(log.entries, expected);
    QCOMPARE(drop.FFileCount(), int(drop.FFiles().size()));
}

// The list is replaced after the begin event, not before it. At the second begin it still holds
// a.ogg and b.ogm from the first drop, and afterwards it holds b.ogm alone.
void TstDrop::previousFilesVisibleAtBegin()
{
    QWidget window;
    TExplorerDrop drop(&window);
    drop.setDestinationControl(&window);
    EventLog log;
    log.attach(drop, true);
    QVERIFY(dropOn(&window, m_fixture.urls(sl({"a.ogg", "b.ogm"}))));
    QVERIFY(dropOn(&window, m_fixture.urls(sl({"b.ogm"})), QPoint(3, 250)));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(log.filesAtBegin, (QStringList{p(QStringLiteral("a.ogg")), p(QStringLiteral("b.ogm"))}));
    QCOMPARE(drop.FFiles(), QStringList{p(QStringLiteral("b.ogm"))});
    QCOMPARE(drop.FFileCount(), 1);
    QCOMPARE(log.entries.last(), QStringLiteral("dropped 1 [%1] at 3,250").arg(p(QStringLiteral("b.ogm"))));
}

// The position is reported relative to the destination, not to the widget under the mouse. The
// child sits at 40,50 and is hit at 1,2, which gives 41,52.
void TstDrop::dropOnAChildGivesDestinationCoordinates()
{
    QWidget window;
    window.resize(300, 200);
    auto *child = new QWidget(&window);
    child->setGeometry(40, 50, 100, 80);
    TExplorerDrop drop(&window);
    drop.setDestinationControl(&window);
    EventLog log;
    log.attach(drop, true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(dropOn(child, m_fixture.urls(sl({"a.ogg"})), QPoint(1, 2)));
    QCOMPARE(log.entries, (QStringList{QStringLiteral("begin"), QStringLiteral("dropped 1 [%1] at 41,52").arg(p(QStringLiteral("a.ogg")))}));
}

// A handler that throws stops the walk through the items. Here a.ogg is taken, "Live" throws, and
// "Other" and b.ogm are not reached.
void TstDrop::handlerErrorEndsTheDrop()
{
    QWidget window;
    TExplorerDrop drop(&window);
    drop.setDestinationControl(&window);
    EventLog log;
    // No folder handler from the log, because the test installs its own that throws.
    log.attach(drop, false);
    QStringList refused;
    drop.OnFolderNotAllowed = [&](QObject *, const QString &name) {
        refused << name;
        throw Error(name + QStringLiteral(" is a directory"));
    };

    QMimeData data;
    data.setUrls(m_fixture.urls(sl({"a.ogg", "Live", "Other", "b.ogm"})));
    QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    // The event is sent without dropOn, which would also send the posted events and hide the
    // moment in between.
    QDropEvent event(QPointF(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drop event answers the drag source at once; the handlers run after it.
    QApplication::sendEvent(&window, &event);
    QVERIFY(event.isAccepted());
    QVERIFY(log.entries.isEmpty());
    // The error ends the drop where it runs and is shown there, once.
    QCoreApplication::sendPostedEvents();
    // The shown text ends with a full stop that the thrown one lacks; it is added on the way to
    // the display.
    QCOMPARE(m_errors.texts, QStringList{p(QStringLiteral("Live")) + QStringLiteral(" is a directory.")});
    QCOMPARE(refused, QStringList{p(QStringLiteral("Live"))});
    QCOMPARE(log.entries, sl({"begin"}));
    // The list keeps what was gathered before the error while the count stays 0, so after a failed
    // drop the two do not agree. There is no dropped event either.
    QCOMPARE(drop.FFiles(), QStringList{p(QStringLiteral("a.ogg"))});
    QCOMPARE(drop.FFileCount(), 0);

    // The component is still usable afterwards.
    drop.OnFolderNotAllowed = nullptr;
    QVERIFY(dropOn(&window, m_fixture.urls(sl({"b.ogm"}))));
    QCOMPARE(drop.FFileCount(), 1);
}

// Without a destination, enabling has no effect. Setting a destination enables the component by
// itself, even after an explicit setEnabled(false).
void TstDrop::enabledNeedsADestination()
{
    QWidget window;
    TExplorerDrop drop(&window);
    QVERIFY(!drop.Enabled());
    QVERIFY(!drop.AllowFolders());
    QCOMPARE(drop.DestinationControl(), nullptr);
    QCOMPARE(drop.FFileCount(), 0);
    QVERIFY(drop.FFiles().isEmpty());

    drop.setEnabled(true);
    QVERIFY(!drop.Enabled());
    QVERIFY(!window.acceptDrops());

    drop.setEnabled(false);
    drop.setDestinationControl(&window);
    QVERIFY(drop.Enabled());
    QVERIFY(window.acceptDrops());
    drop.setDestinationControl(&window); // the same again changes nothing
    QVERIFY(drop.Enabled());
}

// Enabled is mirrored in the widget's acceptDrops, and the destination stays set while disabled,
// so enabling again is enough to resume.
void TstDrop::disabledDestinationRefusesDrags()
{
    QWidget window;
    TExplorerDrop drop(&window);
    drop.setDestinationControl(&window);
    EventLog log;
    log.attach(drop, true);
    drop.setEnabled(false);
    QVERIFY(!window.acceptDrops());
    QVERIFY(!dropOn(&window, m_fixture.urls(sl({"a.ogg"}))));
    QVERIFY(log.entries.isEmpty());

    drop.setEnabled(true);
    QVERIFY(window.acceptDrops());
    QVERIFY(dropOn(&window, m_fixture.urls(sl({"a.ogg"}))));
    QCOMPARE(log.entries.size(), 2);
}

void TstDrop::clearingTheDestinationUnhooks()
{
    QWidget window;
    TExplorerDrop drop(&window);
    drop.setDestinationControl(&window);
    EventLog log;
    log.attach(drop, true);
    drop.setDestinationControl(nullptr);
    QVERIFY(!drop.Enabled());
    QVERIFY(!window.acceptDrops());
    QCOMPARE(drop.DestinationControl(), nullptr);

    // Even with drops accepted by someone else, the component no longer sees them.
    window.setAcceptDrops(true);
    dropOn(&window, m_fixture.urls(sl({"a.ogg"})));
    QVERIFY(log.entries.isEmpty());
    drop.setDestinationControl(nullptr); // clearing again does nothing
    QVERIFY(!drop.Enabled());
}

// Setting a new destination releases the old one: the first window stops accepting drops and, even
// when made to accept them again, causes no events.
void TstDrop::movingToAnotherDestination()
{
    QWidget first;
    QWidget second;
    TExplorerDrop drop(&first);
    drop.setDestinationControl(&first);
    drop.setDestinationControl(&second);
    QVERIFY(!first.acceptDrops());
    QVERIFY(second.acceptDrops());
    EventLog log;
    log.attach(drop, true);
    first.setAcceptDrops(true);
    dropOn(&first, m_fixture.urls(sl({"a.ogg"})));
    QVERIFY(log.entries.isEmpty());
    QVERIFY(dropOn(&second, m_fixture.urls(sl({"a.ogg"}))));
    QCOMPARE(log.entries.size(), 2);
}

// A remote address alone is refused at the enter event, whereas one beside a local file is passed
// over during the drop. A path given as plain text does not count as a file either.
void TstDrop::dragsWithoutLocalFilesAreRefused()
{
    QWidget window;
    TExplorerDrop drop(&window);
    drop.setDestinationControl(&window);
    EventLog log;
    log.attach(drop, true);
    QVERIFY(!dropOn(&window, {QUrl(QStringLiteral("https://example.org/a.ogg"))}));

    QMimeData text;
    text.setText(p(QStringLiteral("a.ogg")));
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent dropEvent(QPointF(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &dropEvent);
    QVERIFY(log.entries.isEmpty());
}

// The flags travel as int, so no enum type has to be registered for the table; the test converts
// them back.
void TstDrop::dropIsTakenAsACopy_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("possible");
    QTest::addColumn<int>("proposed");
    QTest::newRow("Shift proposes a move") << int(Qt::ShiftModifier) << int(Qt::CopyAction | Qt::MoveAction)
                                           << int(Qt::MoveAction);
    QTest::newRow("Alt proposes a link") << int(Qt::AltModifier) << int(Qt::CopyAction | Qt::LinkAction)
                                         << int(Qt::LinkAction);
    QTest::newRow("plain copy") << int(Qt::NoModifier) << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::CopyAction);
}

void TstDrop::dropIsTakenAsACopy()
{
    QFETCH(int, modifiers);
    QFETCH(int, possible);
    QFETCH(int, proposed);

    QWidget window;
    TExplorerDrop drop(&window);
    drop.setDestinationControl(&window);
    EventLog log;
    log.attach(drop, true);
    QMimeData data;
    data.setUrls(m_fixture.urls(sl({"a.ogg"})));
    const auto actions = Qt::DropActions(possible);
    const auto keys = Qt::KeyboardModifiers(modifiers);
    QDragEnterEvent enter(QPoint(2, 3), actions, &data, Qt::LeftButton, keys);
    // Confirms the premise: Qt derives the proposed action from the keys and the possible actions,
    // so Shift with copy and move allowed proposes a move.
    QCOMPARE(int(enter.proposedAction()), proposed);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    // The component has to replace the proposal by a copy. A source that is told "move" may delete
    // its original after the drop.
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent event(QPointF(2, 3), actions, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(&window, &event);
    QVERIFY(event.isAccepted());
    QCOMPARE(event.dropAction(), Qt::CopyAction);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(log.entries.size(), 2);
}

QTEST_MAIN(TstDrop)
#include "tst_drop.moc"
