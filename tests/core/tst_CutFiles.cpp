/*
 * Checks the rules that decide whether and how a cut may write its output: when two names mean one
 * file, what a name leads to, when replacing is refused and how a temporary file is named. A new
 * folder is filled before every test and data row, with an input, a symbolic link and a hard link
 * to it, so no row sees the changes of another. The functions are called directly, and a refusal,
 * which they throw as an Error, is turned into its message so that it can be compared with the
 * expected text. Files are read again after the checks, because a check must not change them.
 */
#include "core/CutFiles.h"
#include "core/Error.h"
#include "core/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Creates the file or empties an existing one, and is true only when all the bytes were taken. The
// file is closed on return, so other code can read the data at once.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A file that cannot be opened gives an empty array, so compare the result with content that is
// not empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs f and returns the message of the Error it throws, or a null string when it throws nothing.
template<typename F>
QString errorOf(F f)
{
    // Only Error is caught; another exception goes on to the test framework and is not mistaken
    // for a refusal.
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestCutFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void sameFile_data();
    void sameFile();
    void outputKinds_data();
    void outputKinds();
    void fileWithoutNameIsWrittenInto();
    void replaceRefusedWhenNotAllowed();
    void temporaryName_data();
    void temporaryName();
    void cleanupTestCase();

private:
    // Full path of a name in the current folder. outputKinds has a local variable of the same name
    // and must write this->path.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // A pointer, because init() puts a new folder in its place for each row; the old one is
    // removed with its content.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Called by Qt Test before every test function and again for every data row.
void TestCutFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    QVERIFY(writeFile(path(QStringLiteral("in.ogg")), "input"));
    QVERIFY(writeFile(path(QStringLiteral("other.ogg")), "other"));
    QVERIFY(QFile::link(path(QStringLiteral("in.ogg")), path(QStringLiteral("link.ogg"))));
    // QFile::link above makes a symbolic link, so the hard link is made by the system call.
    QCOMPARE(::link(QFile::encodeName(path(QStringLiteral("in.ogg"))).constData(),
                    QFile::encodeName(path(QStringLiteral("hard.ogg"))).constData()),
             0);
}

// The two flags belong to two separate checks: one compares the names as text, the other looks at
// the files. Rows where just one is true show that neither check can replace the other.
void TestCutFiles::sameFile_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("sameName");
    QTest::addColumn<bool>("sameOnDisk");

    QTest::newRow("identical") << "in.ogg" << "in.ogg" << true << true;
    // Where letter case counts there is no IN.OGG on disk, so only the comparison of names finds
    // this one.
    QTest::newRow("letter case") << "in.ogg" << "IN.OGG" << true << false;
    QTest::newRow("different files") << "in.ogg" << "other.ogg" << false << false;
    QTest::newRow("output missing") << "in.ogg" << "new.ogg" << false << false;
    QTest::newRow("symbolic link") << "in.ogg" << "link.ogg" << false << true;
    QTest::newRow("link as input") << "link.ogg" << "in.ogg" << false << true;
    QTest::newRow("hard link") << "in.ogg" << "hard.ogg" << false << true;
    QTest::newRow("dot dot") << "in.ogg" << "sub/../in.ogg" << false << true;
    // The names differ as text, since the comparison of names does not simplify paths; only the
    // look at the disk sees one file.
    QTest::newRow("dot") << "in.ogg" << "./in.ogg" << false << true;
    QTest::newRow("double slash") << "in.ogg" << "sub//../in.ogg" << false << true;
}

void TestCutFiles::sameFile()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, sameName);
    QFETCH(bool, sameOnDisk);

    // Relative names are resolved by the checks against the working directory.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QCOMPARE(sameFileName(input, output), sameName);
    QCOMPARE(sameFileOnDisk(input, output), sameOnDisk);
    QCOMPARE(sameFileOnDisk(path(input), path(output)), sameOnDisk);
    // Either flag is enough for a refusal: IN.OGG is refused by its name alone, link.ogg by its
    // file alone.
    const QString expected = sameName || sameOnDisk ? Texts::inputOutputMustDiffer() : QString();
    QCOMPARE(errorOf([&] { checkCutFiles(path(input), path(output)); }), expected);
    QCOMPARE(readFile(path(QStringLiteral("in.ogg"))), QByteArray("input"));
}

// How an output is written, by what its name leads to now. Nodes are made inside the test's folder only.
void TestCutFiles::outputKinds_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path"); // what is written, in the test's folder ("" for the output itself)

    using K = OutputTarget::Kind;
    QTest::newRow("missing file") << "new.ogg" << int(K::Create) << "";
    // The missing folder is no reason to refuse at this point; the name counts as a file still to
    // be created.
    QTest::newRow("inside a missing folder") << "none/x.ogg" << int(K::Create) << "";
    QTest::newRow("regular file") << "other.ogg" << int(K::Replace) << "";
    QTest::newRow("symbolic link: its target") << "link.ogg" << int(K::Replace) << "in.ogg";
    QTest::newRow("chain of relative links") << "chain.ogg" << int(K::Replace) << "in.ogg";
    // The new file belongs where the link points, so the link itself stays.
    QTest::newRow("dangling link: the name it leads to") << "dangling.ogg" << int(K::Create) << "sub/new.ogg";
    QTest::newRow("loop of links") << "loop-a" << int(K::Refused) << "";
    QTest::newRow("directory") << "sub" << int(K::Refused) << "";
    QTest::newRow("link to a directory") << "link-to-sub" << int(K::Refused) << "";
    QTest::newRow("FIFO") << "fifo" << int(K::WriteInto) << "";
    QTest::newRow("link to a FIFO") << "link-to-fifo" << int(K::WriteInto) << "";
    QTest::newRow("character device") << "null" << int(K::WriteInto) << "";
    QTest::newRow("block device") << "block" << int(K::Refused) << "";
    // A dash means standard output and is not looked up as a file.
    QTest::newRow("standard output") << "-" << int(K::StandardOutput) << "";
}

// Makes every special file for each row, then asks outputTarget for the kind and the path, and
// checkOutputFile for the refusal, so the two must agree.
void TestCutFiles::outputKinds()
{
    QFETCH(QString, output);
    QFETCH(int, kind);
    QFETCH(QString, path);

    const auto node = [this](const char *name, mode_t mode, dev_t device) {
        return ::mknod(QFile::encodeName(this->path(QString::fromLatin1(name))).constData(), mode, device) == 0;
    };
    // The link text is stored as given and is resolved from the link's own folder, so chain.ogg
    // leads to link.ogg and from there to in.ogg.
    QVERIFY(QFile::link(QStringLiteral("link.ogg"), this->path(QStringLiteral("chain.ogg"))));
    QVERIFY(QFile::link(QStringLiteral("sub/new.ogg"), this->path(QStringLiteral("dangling.ogg"))));
    QVERIFY(QFile::link(QStringLiteral("loop-b"), this->path(QStringLiteral("loop-a"))));
    QVERIFY(QFile::link(QStringLiteral("loop-a"), this->path(QStringLiteral("loop-b"))));
    QVERIFY(QFile::link(QStringLiteral("sub"), this->path(QStringLiteral("link-to-sub"))));
    QVERIFY(node("fifo", S_IFIFO | 0600, 0));
    QVERIFY(QFile::link(QStringLiteral("fifo"), this->path(QStringLiteral("link-to-fifo"))));
    // A FIFO can be made by any user, but device nodes normally need privileges; without them only
    // the two rows that need the nodes are skipped.
    const bool devices = node("null", S_IFCHR | 0600, makedev(1, 3)) && node("block", S_IFBLK | 0600, makedev(7, 0));
    if (!devices && (output == QLatin1String("null") || output == QLatin1String("block")))
        QSKIP("device nodes cannot be made here");

    // The dash must stay bare: with the folder in front it would be the name of an ordinary file.
    const QString name = output == QLatin1String("-") ? output : this->path(output);
    const OutputTarget target = outputTarget(name);
    QCOMPARE(int(target.kind), kind);
    if (target.kind != OutputTarget::Kind::Refused)
        QCOMPARE(QFileInfo(target.path).absoluteFilePath(),
                 path.isEmpty() ? QFileInfo(name).absoluteFilePath() : QFileInfo(this->path(path)).absoluteFilePath());
    // The message names the output as it was given, even when a link to a directory is what leads
    // to the refusal.
    const QString refusal = kind == int(OutputTarget::Kind::Refused) ? Texts::aboutFile(name, Texts::cannotReplaceOutput()) : QString();
    QCOMPARE(errorOf([&] { checkOutputFile(name); }), refusal);
    // Looking never changes anything.
    QCOMPARE(readFile(this->path(QStringLiteral("in.ogg"))), QByteArray("input"));
    QVERIFY(QFileInfo(this->path(QStringLiteral("link.ogg"))).isSymLink());
}

// A file reached through /proc/self/fd has no name of its own to be replaced under once it is deleted.
void TestCutFiles::fileWithoutNameIsWrittenInto()
{
    QFile file(path(QStringLiteral("gone.ogg")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The number is that of the open descriptor, so `file` must stay open until the end of the
    // test.
    const QString viaProc = QStringLiteral("/proc/self/fd/%1").arg(file.handle());
    if (!QFileInfo::exists(viaProc))
        QSKIP("no /proc");
    // While the file still has a name, the link under /proc leads to it, and it can be replaced
    // like any other.
    QCOMPARE(outputTarget(viaProc).kind, OutputTarget::Kind::Replace);
    QVERIFY(QFile::remove(path(QStringLiteral("gone.ogg"))));
    QCOMPARE(outputTarget(viaProc).kind, OutputTarget::Kind::WriteInto);
}

// Passes in a function that forbids every replacement and records what it was asked about, then
// tests the default rule with the real permissions of the folder.
void TestCutFiles::replaceRefusedWhenNotAllowed()
{
    QStringList asked;
    const auto refusing = [&](const QString &target) {
        asked << QFileInfo(target).absoluteFilePath();
        return false;
    };
    QCOMPARE(errorOf([&] { checkOutputFile(path(QStringLiteral("other.ogg")), refusing); }),
             Texts::aboutFile(path(QStringLiteral("other.ogg")), Texts::cannotReplaceOutput()));
    // Asked about the file a link leads to; a new file is not asked about.
    QCOMPARE(errorOf([&] { checkOutputFile(path(QStringLiteral("link.ogg")), refusing); }),
             Texts::aboutFile(path(QStringLiteral("link.ogg")), Texts::cannotReplaceOutput()));
    QCOMPARE(errorOf([&] { checkOutputFile(path(QStringLiteral("new.ogg")), refusing); }), QString());
    // Exactly two questions in this order: the link shows up as in.ogg, and new.ogg is missing
    // because nothing would be replaced.
    QCOMPARE(asked, QStringList({QFileInfo(path(QStringLiteral("other.ogg"))).absoluteFilePath(),
                                 QFileInfo(path(QStringLiteral("in.ogg"))).absoluteFilePath()}));
    QCOMPARE(readFile(path(QStringLiteral("other.ogg"))), QByteArray("other"));

    // By default the folder decides; as root every folder lets a file be replaced.
    if (::geteuid() != 0) {
        // Replacing a file needs write permission on its folder, not on the file, so only the
        // folder is made read-only.
        QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
        // The result is kept and compared only after the permissions are back, because a failing
        // comparison leaves the function at once and the folder could not be emptied.
        const QString refused = errorOf([&] { checkOutputFile(path(QStringLiteral("other.ogg"))); });
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(refused, Texts::aboutFile(path(QStringLiteral("other.ogg")), Texts::cannotReplaceOutput()));
    }
    QCOMPARE(errorOf([&] { checkOutputFile(path(QStringLiteral("other.ogg"))); }), QString());
}

void TestCutFiles::temporaryName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("short") << "song.ogg";
    QTest::newRow("longest name") << QString(255, QLatin1Char('a'));
    // 127 × 2 + 4 is 258 bytes in UTF-8, though only 131 characters. The target is never created,
    // only its temporary file.
    QTest::newRow("long name of two-byte characters") << QString(127, QChar(0x00e9)) + QStringLiteral(".ogg");
    // 63 × 4 + 4 is 256 bytes. Each character takes two QChars, so shortening the name must not
    // split such a pair.
    QTest::newRow("long name of four-byte characters") << QString::fromUcs4(std::u32string(63, U'\U0001F3B5').c_str()) + QStringLiteral(".ogg");
}

void TestCutFiles::temporaryName()
{
    QFETCH(QString, name);
    const QString target = path(QStringLiteral("sub/") + name);
    // The leading dot and ".Ab3xYz" take 8 bytes, which leaves at most 247 for the rest. That is
    // no multiple of 2 or 4, so a cut at a fixed byte would split a character.
    const QString temporary = temporaryFileName(target, QStringLiteral("Ab3xYz"));
    const QFileInfo info(temporary);
    // Beside the target, hidden, a valid name that can be created.
    QCOMPARE(info.absolutePath(), QFileInfo(target).absolutePath());
    QVERIFY(info.fileName().startsWith(QLatin1Char('.')));
    QVERIFY(info.fileName().endsWith(QStringLiteral(".Ab3xYz")));
    // File systems commonly limit a name to 255 bytes, so the encoded form is measured and not the
    // number of characters.
    QVERIFY(QFile::encodeName(info.fileName()).size() <= 255);
    // Half a character would not survive encoding and decoding, so equality shows that the name
    // was cut between characters.
    QVERIFY(QFile::decodeName(QFile::encodeName(info.fileName())) == info.fileName());
    QVERIFY(writeFile(temporary, "x"));
    QVERIFY(QFile::remove(temporary));
}

void TestCutFiles::cleanupTestCase()
{
    // The nodes the tests made stayed in their folders.
    struct stat st {};
    // These must still be character devices; a regular file here would mean that a test had
    // replaced one.
    for (const char *device : {"/dev/null", "/dev/zero", "/dev/full"})
        QVERIFY2(::stat(device, &st) == 0 && S_ISCHR(st.st_mode), device);
}

QTEST_GUILESS_MAIN(TestCutFiles)
#include "tst_CutFiles.moc"
