#pragma once

#include <QLocale>

class QCoreApplication;

// Installs the program's translation for the first of the locale's user-interface languages that the
// program speaks, together with Qt's own translation of that language (standard dialog buttons).
// English, the language of the source texts, ends the search, so "en:de" stays English. A second
// call replaces the translators of the first; a locale without a translation leaves the texts English.
void installTranslations(QCoreApplication &app, const QLocale &locale);
// The same for the system's locale. Where the environment can only mean English or the C locale (no LANGUAGE
// list, and the first of LC_ALL, LC_MESSAGES and LANG unset, C, POSIX or English), it is done before the
// system's locale is read: a program that prints English starts a little faster.
void installTranslations(QCoreApplication &app);
