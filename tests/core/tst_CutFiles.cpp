#include "core/CutFiles.h"
#include "core/Error.h"
#include "core/Texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs f and returns the message of the Error it throws, or a null string when it throws nothing.
template<typename F>
QString errorOf(F f)
{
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
    void replaceOutput_data();
    void replaceOutput();
    void replaceRefusesWhenDeletionFails();
    void replaceLeavesDevicesInPlace();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCutFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("sub")));
    QVERIFY(writeFile(path(QStringLiteral("in.ogg")), "input"));
    QVERIFY(writeFile(path(QStringLiteral("other.ogg")), "other"));
    QVERIFY(QFile::link(path(QStringLiteral("in.ogg")), path(QStringLiteral("link.ogg"))));
    QCOMPARE(::link(QFile::encodeName(path(QStringLiteral("in.ogg"))).constData(),
                    QFile::encodeName(path(QStringLiteral("hard.ogg"))).constData()),
             0);
}

void TestCutFiles::sameFile_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("sameName");
    QTest::addColumn<bool>("sameOnDisk");

    QTest::newRow("identical") << "in.ogg" << "in.ogg" << true << true;
    QTest::newRow("letter case") << "in.ogg" << "IN.OGG" << true << false;
    QTest::newRow("different files") << "in.ogg" << "other.ogg" << false << false;
    QTest::newRow("output missing") << "in.ogg" << "new.ogg" << false << false;
    QTest::newRow("symbolic link") << "in.ogg" << "link.ogg" << false << true;
    QTest::newRow("link as input") << "link.ogg" << "in.ogg" << false << true;
    QTest::newRow("hard link") << "in.ogg" << "hard.ogg" << false << true;
    QTest::newRow("dot dot") << "in.ogg" << "sub/../in.ogg" << false << true;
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
    const QString expected = sameName || sameOnDisk ? Texts::inputOutputMustDiffer() : QString();
    QCOMPARE(errorOf([&] { checkCutFiles(path(input), path(output)); }), expected);
    QCOMPARE(readFile(path(QStringLiteral("in.ogg"))), QByteArray("input"));
}

void TestCutFiles::replaceOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("existsAfter");

    QTest::newRow("missing file") << "new.ogg" << QString() << false;
    QTest::newRow("regular file") << "other.ogg" << QString() << false;
    QTest::newRow("symbolic link") << "link.ogg" << QString() << false;
    QTest::newRow("directory") << "sub" << Texts::cannotReplaceOutput() << true;
    QTest::newRow("inside a missing directory") << "none/x.ogg" << QString() << false;
}

void TestCutFiles::replaceOutput()
{
    QFETCH(QString, output);
    QFETCH(QString, error);
    QFETCH(bool, existsAfter);

    QCOMPARE(errorOf([&] { replaceOutputFile(path(output)); }), error);
    QCOMPARE(QFileInfo(path(output)).isSymLink() || QFileInfo::exists(path(output)), existsAfter);
    // Deleting a link never touches the file it points to.
    QCOMPARE(readFile(path(QStringLiteral("in.ogg"))), QByteArray("input"));
}

void TestCutFiles::replaceRefusesWhenDeletionFails()
{
    int calls = 0;
    const auto failing = [&](const QString &) {
        ++calls;
        return false;
    };
    QCOMPARE(errorOf([&] { replaceOutputFile(path(QStringLiteral("other.ogg")), failing); }),
             Texts::cannotReplaceOutput());
    QCOMPARE(calls, 1);
    QCOMPARE(readFile(path(QStringLiteral("other.ogg"))), QByteArray("other"));

    // A deletion that reports failure but leaves no file behind made room all the same.
    const auto removesButFails = [](const QString &p) {
        QFile::remove(p);
        return false;
    };
    QCOMPARE(errorOf([&] { replaceOutputFile(path(QStringLiteral("other.ogg")), removesButFails); }), QString());
}

void TestCutFiles::replaceLeavesDevicesInPlace()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/null")))
        QSKIP("no /dev/null");
    int calls = 0;
    QCOMPARE(errorOf([&] {
                 replaceOutputFile(QStringLiteral("/dev/null"), [&](const QString &) {
                     ++calls;
                     return true;
                 });
             }),
             QString());
    QCOMPARE(calls, 0);
}

QTEST_GUILESS_MAIN(TestCutFiles)
#include "tst_CutFiles.moc"
