#include "core/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
const char *const translatorName = "quorvane-translator";

void removeInstalled(QCoreApplication &app)
{
    const auto installed = app.findChildren<QTranslator *>(QLatin1String(translatorName), Qt::FindDirectChildrenOnly);
    for (QTranslator *translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

bool load(QCoreApplication &app, const QString &fileName, const QString &directory)
{
    auto *translator = new QTranslator(&app);
    translator->setObjectName(QLatin1String(translatorName));
    if (!translator->load(fileName, directory)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
// The messages' locale as Qt's system locale takes it from the environment, when it can only be English or C.
bool environmentIsEnglish()
{
    if (!qEnvironmentVariableIsEmpty("LANGUAGE"))
        return false;
    QByteArray name;
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        name = qgetenv(variable);
        if (!name.isEmpty())
            break;
    }
    const auto is = [&name](const char *prefix) {
        const qsizetype n = qsizetype(qstrlen(prefix));
        return name.startsWith(prefix) && (name.size() == n || name[n] == '.' || name[n] == '_' || name[n] == '@');
    };
    return name.isEmpty() || is("C") || is("POSIX") || is("en");
}
} // namespace

void installTranslations(QCoreApplication &app)
{
    if (environmentIsEnglish()) {
        removeInstalled(app);
        return;
    }
    installTranslations(app, QLocale());
}

void installTranslations(QCoreApplication &app, const QLocale &locale)
{
    removeInstalled(app);
    // uiLanguages() follows LANGUAGE before LC_ALL, LC_MESSAGES and LANG for the system locale.
    const QStringList languages = locale.uiLanguages();
    for (const QString &language : languages) {
        const QLocale candidate(language);
        if (candidate.language() == QLocale::English)
            return;
        if (candidate.language() == QLocale::C)
            continue; // "C" or an entry Qt cannot read
        // "quorvane_de_AT" falls back to "quorvane_de" inside QTranslator.
        const QString suffix = QLatin1Char('_') + candidate.name();
        if (load(app, QStringLiteral("quorvane") + suffix, QStringLiteral(":/translations"))) {
            // Without Qt's own file only the standard buttons stay English.
            load(app, QStringLiteral("qtbase") + suffix, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
            return;
        }
    }
}
