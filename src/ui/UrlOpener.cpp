#include "ui/UrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
void openWithDesktop(const QString &address)
{
    // The address is written without a scheme; fromUserInput makes "host/path" an http address.
    QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

UrlOpener::Opener &currentOpener()
{
    static UrlOpener::Opener opener = openWithDesktop;
    return opener;
}
} // namespace

namespace UrlOpener {
void open(const QString &address)
{
    if (address.isEmpty())
        return;
    currentOpener()(address);
}

Opener setOpener(Opener opener)
{
    Opener previous = currentOpener();
    currentOpener() = opener ? std::move(opener) : Opener(openWithDesktop);
    return previous;
}
} // namespace UrlOpener
