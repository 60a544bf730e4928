#pragma once

#include "ui/commands/ActionBars.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class TActionManager;

// The layout file "layout.dat": the arrangement of the menu bar and the toolbar (bars, items, captions,
// allowed changes, visibility, caption options) and the manager's options, as JSON, in the per-user
// config directory.
namespace LayoutFile {

struct Layout {
    QList<TActionBar> bars;
    TActionManagerOptions options;
    QHash<QString, int> usage; // how often each command ran from a bar, for "recently used" menus
};

QString defaultPath(); // the config directory followed by "layout.dat"

QByteArray toJson(const Layout &layout);
// The layout in the text, or nothing when it is not a layout of bars of these kinds, in this order.
std::optional<Layout> fromJson(const QByteArray &text, const QList<TActionBarKind> &kinds);

// Asks a Yes/No question; true for Yes. Tests replace it; the default is a warning box.
using Question = std::function<bool(const QString &text)>;
// Shows an error text. Tests replace it; the default is an error box.
using Notice = std::function<void(const QString &text)>;
void setQuestion(Question question); // an empty function restores the default
void setNotice(Notice notice);

// At start, if the file exists: its layout replaces the manager's bars and options. A file that
// cannot be read asks "Error loading previously saved settings file: <path>" / "Would you like to
// delete it?"; Yes deletes it. Either way the manager keeps its built-in layout. True when loaded.
// A FIFO or a device at the path is read only as far as it answers at once, and never deleted.
bool load(TActionManager &manager, const QString &path, QHash<QString, int> *usage = nullptr);
// At exit, to the manager's fileName(); nothing when that name is empty. A file that cannot be
// written shows "Unable to save settings" and, on a second line, the file and the system's reason;
// one that is not a regular file is left as it is, with a note. True when written.
bool save(const TActionManager &manager, const QHash<QString, int> &usage = {});

} // namespace LayoutFile
