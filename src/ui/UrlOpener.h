#pragma once

#include <QString>
#include <functional>

// Opens a web address with the desktop's default handler. The opener is replaceable so that tests
// can record what would be opened instead of starting a browser.
namespace UrlOpener {
using Opener = std::function<void(const QString &address)>;

// Opens address through the current opener; an empty address does nothing.
void open(const QString &address);

// Replaces the opener and returns the previous one; an empty function restores the desktop's opener.
Opener setOpener(Opener opener);
} // namespace UrlOpener
