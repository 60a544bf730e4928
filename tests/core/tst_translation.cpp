/*
 * Checks which language the program's texts come out in, and that the German catalogue covers
 * them. Most tests install translations for an explicit locale in this process, compare the
 * resulting texts, and rely on cleanup() to return to the C locale. Language choice from
 * environment variables can't be tested that way, so environment() starts this same executable
 * again with a marker variable, and main() then prints one phrase instead of running tests. The
 * completeness test works on the sources: it parses the .ts file and compares it with the tr()
 * calls found in the string table's code.
 */
#include "core/ExcerptName.h"
#include "core/Texts.h"
#include "core/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QXmlStreamReader>

// The German translation: the excerpt proposal and the error texts follow the locale, the start-up
// environment picks the language, and the .ts file is complete for the string table.
class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void excerptName_data();
    void excerptName();
    void errorTexts_data();
    void errorTexts();
    void qtDialogButtons();
    void environment_data();
    void environment();
    void tsFileComplete();
};

namespace {
// One message element of a .ts file, with the name of the context around it. The type is empty for
// a finished translation; otherwise it holds the attribute's word, such as "unfinished" or
// "vanished".
struct Message {
    QString context;
    QString source;
    QString translation;
    QString type;
};

// Walks the start elements once. A context's name comes before its messages and a source before
// its translation, so each value is already known when the translation element completes the
// message. An unopenable file gives an empty list, which tsFileComplete() rejects.
QList<Message> readTs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Message> messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            // Starting afresh keeps the source of the previous message from leaking into one that
            // has none.
            current = Message{context, {}, {}, {}};
        } else if (name == QLatin1String("source")) {
            current.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            // The attribute has to be read first, because readElementText() moves the reader on to
            // the closing tag.
            current.type = xml.attributes().value(QLatin1String("type")).toString();
            current.translation = xml.readElementText();
            messages.append(current);
        }
    }
    // An XML error also ends the loop, so the messages read up to that point are still returned,
    // together with this warning.
    if (xml.hasError())
        qWarning() << path << xml.errorString();
    return messages;
}

// Every "%s"-style placeholder of a text, in order: a translation must keep them all.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("%(?:s|\\.8x|\\d+)"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    // Sorting lets a translation change the word order: "%1 of %2" and "%2: %1" both give %1, %2.
    // Repeats are kept, so dropping one of two %1 is still noticed.
    found.sort();
    return found;
}

// Whether a caption has a keyboard accelerator ("&&" is a literal ampersand).
bool hasAccelerator(QString text)
{
    // Pairs go first so that only a single ampersand counts: "R&&D" becomes "RD" and has none,
    // while "A && &B" keeps the one before B. The text is passed by value, so the caller's string
    // is untouched.
    text.remove(QLatin1String("&&"));
    return text.contains(QLatin1Char('&'));
}
} // namespace

void TestTranslation::cleanup()
{
    // Translations are installed on the application, which all tests share. Without this reset, a
    // test that ends in German, or fails halfway, would change the texts the next one sees.
    installTranslations(*QCoreApplication::instance(), QLocale::c());
}

void TestTranslation::excerptName_data()
{
    QTest::addColumn<QLocale>("locale");
    // These are the names already taken in the folder. Each row expects the first free proposal:
    // the plain phrase, then (1), then (2), with the number placed inside the phrase and not at
    // the end of the file name.
    QTest::addColumn<QStringList>("existing"); // besides the input
    QTest::addColumn<QString>("expected");

    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale austrian(QLocale::German, QLocale::Austria);
    QTest::newRow("de plain") << german << QStringList() << QStringLiteral("Neuer Ausschnitt aus Song.ogg");
    QTest::newRow("de counter after the noun")
        << german << QStringList{QStringLiteral("Neuer Ausschnitt aus Song.ogg")}
        << QStringLiteral("Neuer Ausschnitt (1) aus Song.ogg");
    QTest::newRow("de counter 2")
        << german
        << QStringList{QStringLiteral("Neuer Ausschnitt aus Song.ogg"), QStringLiteral("Neuer Ausschnitt (1) aus Song.ogg")}
        << QStringLiteral("Neuer Ausschnitt (2) aus Song.ogg");
    QTest::newRow("de-AT uses German")
        << austrian << QStringList{QStringLiteral("Neuer Ausschnitt aus Song.ogg")}
        << QStringLiteral("Neuer Ausschnitt (1) aus Song.ogg");
    // The English file name taken does not matter to the German proposal, and the other way round.
    QTest::newRow("de ignores English names")
        << german << QStringList{QStringLiteral("Excerpt from Song.ogg")} << QStringLiteral("Neuer Ausschnitt aus Song.ogg");
    QTest::newRow("C plain") << QLocale::c() << QStringList() << QStringLiteral("Excerpt from Song.ogg");
    QTest::newRow("C counter")
        << QLocale::c() << QStringList{QStringLiteral("Excerpt from Song.ogg"), QStringLiteral("Neuer Ausschnitt aus Song.ogg")}
        << QStringLiteral("Excerpt (1) from Song.ogg");
    QTest::newRow("en-US counter")
        << QLocale(QLocale::English, QLocale::UnitedStates) << QStringList{QStringLiteral("Excerpt from Song.ogg")}
        << QStringLiteral("Excerpt (1) from Song.ogg");
    // A locale without a catalogue falls back to the English source texts, including the place of
    // the counter.
    QTest::newRow("fr has no translation")
        << QLocale(QLocale::French, QLocale::France) << QStringList{QStringLiteral("Excerpt from Song.ogg")}
        << QStringLiteral("Excerpt (1) from Song.ogg");
}

void TestTranslation::excerptName()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The input itself must exist beside the taken names, as it would when a user opens it.
    existing.prepend(QStringLiteral("Song.ogg"));
    for (const QString &name : std::as_const(existing)) {
        // Empty files are enough, since only the names matter. The directory is new for every row,
        // so names from earlier rows can't push the counter up.
        QFile file(dir.filePath(name));
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.fileName()));
    }
    installTranslations(*QCoreApplication::instance(), locale);
    // The proposal is compared as a full path, so it must also stay in the input's folder.
    QCOMPARE(SuggestExcerptName(dir.filePath(QStringLiteral("Song.ogg"))), dir.filePath(expected));
}

void TestTranslation::errorTexts_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("inputOutputMustDiffer");
    QTest::addColumn<QString>("fileNotSupported");
    QTest::addColumn<QString>("multipleDrops");
    QTest::addColumn<QString>("isADirectory");

    // The path carries placeholders, quotes and a bar of its own: they reach the message as they are.
    QTest::newRow("de") << QLocale(QLocale::German, QLocale::Germany)
                        << QStringLiteral("Eingabe- und Ausgabedatei müssen verschieden sein")
                        << QStringLiteral("Datei „/tmp/50% %s \"x\" |%1.ogm“ wird nicht unterstützt")
                        << QStringLiteral("Mehrere abgelegte Dateien sind nicht erlaubt")
                        << QStringLiteral("ist ein Ordner");
    QTest::newRow("C") << QLocale::c() << QStringLiteral("Input and output files must be diferent")
                       << QStringLiteral("File \"/tmp/50% %s \"x\" |%1.ogm\" not supported")
                       << QStringLiteral("Multiple dropped files are not allowed") << QStringLiteral("is a directory");
    QTest::newRow("en-GB") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                           << QStringLiteral("Input and output files must be diferent")
                           << QStringLiteral("File \"/tmp/50% %s \"x\" |%1.ogm\" not supported")
                           << QStringLiteral("Multiple dropped files are not allowed") << QStringLiteral("is a directory");
}

void TestTranslation::errorTexts()
{
    QFETCH(QLocale, locale);
    installTranslations(*QCoreApplication::instance(), locale);
    // QTEST compares with the column of the given name in the current row, so these names must
    // match those in errorTexts_data().
    QTEST(Texts::inputOutputMustDiffer(), "inputOutputMustDiffer");
    QTEST(Texts::fileNotSupported(QStringLiteral("/tmp/50% %s \"x\" |%1.ogm")), "fileNotSupported");
    QTEST(Texts::multipleDropsNotAllowed(), "multipleDrops");
    QTEST(Texts::isADirectory(), "isADirectory");
}

void TestTranslation::qtDialogButtons()
{
    // Qt's own German file gives the standard dialog buttons their German captions.
    installTranslations(*QCoreApplication::instance(), QLocale(QLocale::German, QLocale::Germany));
    // This caption is looked up in Qt's context, not the program's, so the row needs Qt's German
    // catalogue to be found at run time.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    // Installing for another locale must take the German translators out again, not just add to
    // them; otherwise "Abbrechen" would remain.
    installTranslations(*QCoreApplication::instance(), QLocale::c());
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

void TestTranslation::environment_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("phrase");

    // The bar marks where the counter goes, so the probe's output is the raw phrase and not a
    // finished file name.
    const QString german = QStringLiteral("Neuer Ausschnitt|aus");
    const QString english = QStringLiteral("Excerpt|from");
    QTest::newRow("LANG de") << QStringList{QStringLiteral("LANG=de_DE.UTF-8")} << german;
    QTest::newRow("LANG de-CH") << QStringList{QStringLiteral("LANG=de_CH.UTF-8")} << german;
    QTest::newRow("LANG en") << QStringList{QStringLiteral("LANG=en_US.UTF-8")} << english;
    QTest::newRow("LANG C") << QStringList{QStringLiteral("LANG=C")} << english;
    QTest::newRow("LANG C.UTF-8") << QStringList{QStringLiteral("LANG=C.UTF-8")} << english;
    QTest::newRow("LANG POSIX") << QStringList{QStringLiteral("LANG=POSIX")} << english;
    // For the locale variables, LC_ALL beats LC_MESSAGES, which beats LANG. The rows that set two
    // of them give each a different language, so the expected phrase shows which one won.
    QTest::newRow("LC_ALL C over LANG de")
        << QStringList{QStringLiteral("LANG=de_DE.UTF-8"), QStringLiteral("LC_ALL=C")} << english;
    QTest::newRow("LC_MESSAGES de over LANG en")
        << QStringList{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LC_MESSAGES=de_DE.UTF-8")} << german;
    // LANGUAGE is honoured even under the C locale here. GNU gettext ignores it in that case, so
    // don't take its behaviour as the model.
    QTest::newRow("LANGUAGE de over LC_ALL C")
        << QStringList{QStringLiteral("LC_ALL=C"), QStringLiteral("LANGUAGE=de")} << german;
    QTest::newRow("nothing set") << QStringList() << english;
    QTest::newRow("LC_ALL over LANG")
        << QStringList{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LC_ALL=de_DE.UTF-8")} << german;
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{QStringLiteral("LANG=de_DE.UTF-8"), QStringLiteral("LC_MESSAGES=en_GB.UTF-8")} << english;
    QTest::newRow("LANGUAGE de over LANG en")
        << QStringList{QStringLiteral("LANG=en_US.UTF-8"), QStringLiteral("LANGUAGE=de")} << german;
    // French has no catalogue, so the search moves on to the next language in the list instead of
    // settling for English.
    QTest::newRow("LANGUAGE falls through to de")
        << QStringList{QStringLiteral("LANG=fr_FR.UTF-8"), QStringLiteral("LANGUAGE=fr:de")} << german;
    // English before German in the list: the user prefers the untranslated texts.
    QTest::newRow("LANGUAGE en before de")
        << QStringList{QStringLiteral("LANG=de_DE.UTF-8"), QStringLiteral("LANGUAGE=en:de")} << english;
}

void TestTranslation::environment()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, phrase);

    // The rest of the environment is kept because the child may need it to start, for example to
    // find its libraries. Only the four variables that select a language are removed, so the
    // settings of the machine running the test can't decide the result.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QLatin1String(name));
    for (const QString &variable : std::as_const(variables))
        env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    // Makes main() in the child print the phrase and leave.
    env.insert(QStringLiteral("QUORVANE_TRANSLATION_PROBE"), QStringLiteral("1"));

    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), QStringList());
    // Also false if the child could not be started; the limit is one minute.
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    // trimmed() removes the line end that the probe writes after the phrase.
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), phrase);
}

void TestTranslation::tsFileComplete()
{
    const QString tsPath = QFINDTESTDATA("../../translations/quorvane_de.ts");
    const QString textsPath = QFINDTESTDATA("../../src/core/Texts.cpp");
    QVERIFY(!tsPath.isEmpty());
    QVERIFY(!textsPath.isEmpty());

    const QList<Message> messages = readTs(tsPath);
    QVERIFY(!messages.isEmpty());
    QSet<QString> translated;
    for (const Message &m : messages) {
        const QByteArray where = (m.context + QLatin1String(": ") + m.source).toUtf8();
        // These entries belong to texts no longer in the sources, so they need not be right and
        // must not count as translated.
        if (m.type == QLatin1String("vanished") || m.type == QLatin1String("obsolete"))
            continue;
        // Outside the "Texts" context a translation may be missing, but one that is there must
        // keep the placeholders and the accelerator.
        if (!m.translation.isEmpty()) {
            QVERIFY2(placeholders(m.translation) == placeholders(m.source), where.constData());
            QVERIFY2(hasAccelerator(m.translation) == hasAccelerator(m.source), where.constData());
        }
        if (m.context != QLatin1String("Texts"))
            continue;
        // A type left at this point, such as "unfinished", fails even if a translation has been
        // typed in.
        QVERIFY2(m.type.isEmpty() && !m.translation.isEmpty(), where.constData());
        translated.insert(m.source);
    }

    // Every text of the string table is in the file: a new text without a translation shows up here.
    QFile texts(textsPath);
    QVERIFY(texts.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString code = QString::fromUtf8(texts.readAll());
    // Matches tr( with exactly one string literal before the closing bracket and captures its
    // inside, stepping over escaped characters so that \" does not end it. A text written in
    // another form is not seen by this check, so keep new ones in this form.
    static const QRegularExpression call(QStringLiteral("\\btr\\(\"((?:[^\"\\\\]|\\\\.)*)\"\\)"));
    int found = 0;
    for (auto it = call.globalMatch(code); it.hasNext(); ++found) {
        QString source = it.next().captured(1);
        // The C++ source escapes quotes and backslashes but the .ts text does not, so File \"%1\"
        // has to become File "%1" before the lookup.
        source.replace(QLatin1String("\\\""), QLatin1String("\""));
        source.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        QVERIFY2(translated.contains(source), qPrintable(source));
    }
    // Without this, a pattern that no longer matches anything would let the loop above pass
    // without checking a single text.
    QVERIFY(found > 0);

    // The counter's bar sits between two words of the German phrase, never at either end.
    installTranslations(*QCoreApplication::instance(), QLocale(QLocale::German, QLocale::Germany));
    const QString phrase = Texts::excerptPhrase();
    const qsizetype bar = phrase.indexOf(QLatin1Char('|'));
    // For "Neuer Ausschnitt|aus" the bar is at 16 and the size is 20, so 16 lies between 0 and 19.
    // A missing bar gives -1 and fails here too, before the next line uses the position as an
    // index.
    QVERIFY(bar > 0 && bar < phrase.size() - 1);
    QVERIFY(!phrase.at(bar - 1).isSpace() && !phrase.at(bar + 1).isSpace());
}

// The test re-runs itself as a probe to see which language a fresh start picks from its environment.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // This must come before the tests are run. A child that ran them would reach environment() and
    // start children of its own, without end.
    if (qEnvironmentVariableIsSet("QUORVANE_TRANSLATION_PROBE")) {
        // Called without a locale, unlike in the tests, so the language comes from the environment
        // the parent has prepared.
        installTranslations(app);
        QTextStream(stdout) << Texts::excerptPhrase() << Qt::endl;
        return 0;
    }
    TestTranslation test;
    // QTEST_MAIN would do this by itself; with a main() written by hand it is needed to give
    // QFINDTESTDATA the source location for its relative paths.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translation.moc"
