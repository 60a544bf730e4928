#pragma once

#include <QLocale>

class QCoreApplication;

// Installs the program's translation for the first of the locale's user-interface languages that the
// program speaks, together with Qt's own translation of that language (standard dialog buttons).
// English, the language of the source texts, ends the search, so "en:de" stays English. A second
// call replaces the translators of the first; a locale without a translation leaves the texts English.
void installTranslations(QCoreApplication &app, const QLocale &locale = QLocale());
