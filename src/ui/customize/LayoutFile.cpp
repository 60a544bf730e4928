/*
 * Turns the bars, options and usage counts into JSON text and back, and carries that text between
 * the manager and the disk. save collects a Layout from the manager, toJson writes it out and
 * StateFile stores it; load goes the other way and touches the manager only after fromJson has
 * accepted the whole text. Reading is strict about the bars, where one bad item rejects the file,
 * but lenient about options and usage, where a bad entry is just passed over. Both directions
 * share the name tables, so a value reads back as it was written.
 */
#include "ui/customize/LayoutFile.h"

#include "core/Texts.h"
#include "settings/SettingsKey.h"
#include "ui/commands/ActionManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>

namespace LayoutFile {
namespace {

const QLatin1String FormatTag("Quorvane layout");
constexpr int FormatVersion = 1;

// Held in a function's static, so it exists from the first call on, whatever the order in which
// other files' statics are set up. It starts empty, which selects the message box.
Question &question()
{
    static Question q;
    return q;
}
Notice &notice()
{
    static Notice n;
    return n;
}

// No is the default button, so a stray Enter does not agree to a deletion.
bool ask(const QString &text)
{
    if (question())
        return question()(text);
    return QMessageBox::warning(QApplication::activeWindow(), Texts::title(), text,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void tell(const QString &text)
{
    if (notice())
        notice()(text);
    else
        QMessageBox::critical(QApplication::activeWindow(), Texts::title(), text);
}

template <typename E>
struct Names {
    E value;
    const char *name;
};
// These strings are the file's vocabulary: changing one makes layouts saved earlier unreadable or
// loses their setting. An enum value without a row is written as an empty string, which valueOf
// then matches to nothing.
const Names<TCaptionOptions> captionNames[] = {
    {TCaptionOptions::None, "none"}, {TCaptionOptions::Selective, "selective"}, {TCaptionOptions::All, "all"}};
const Names<TActionBarKind> kindNames[] = {{TActionBarKind::MenuBar, "menu"}, {TActionBarKind::ToolBar, "toolbar"}};
const Names<TMenuAnimation> animationNames[] = {{TMenuAnimation::None, "none"},     {TMenuAnimation::Random, "random"},
                                                {TMenuAnimation::Unfold, "unfold"}, {TMenuAnimation::Slide, "slide"},
                                                {TMenuAnimation::Fade, "fade"}};

template <typename E, size_t N>
QString nameOf(const Names<E> (&table)[N], E value)
{
    for (const auto &row : table) {
        if (row.value == value)
            return QLatin1String(row.name);
    }
    return {};
}

// A missing or non-string value reads as an empty string and so gives nothing, like an unknown
// name.
template <typename E, size_t N>
std::optional<E> valueOf(const Names<E> (&table)[N], const QJsonValue &json)
{
    for (const auto &row : table) {
        if (json.toString() == QLatin1String(row.name))
            return row.value;
    }
    return std::nullopt;
}

// The array is written even when empty: an empty one forbids all three changes, while an absent
// key leaves the item's defaults on reading.
QJsonArray changesToJson(const TChangesAllowed &c)
{
    QJsonArray a;
    if (c.modify)
        a.append(QStringLiteral("modify"));
    if (c.move)
        a.append(QStringLiteral("move"));
    if (c.remove)
        a.append(QStringLiteral("delete"));
    return a;
}

// Leaves out false flags and empty strings, as itemFromJson reads an absent key as just those.
QJsonObject itemToJson(const TActionBarItem &item)
{
    QJsonObject o;
    if (item.separator)
        o[QStringLiteral("separator")] = true;
    if (!item.command.isEmpty())
        o[QStringLiteral("command")] = item.command;
    if (!item.caption.isEmpty())
        o[QStringLiteral("caption")] = item.caption;
    if (item.showCaption)
        o[QStringLiteral("showCaption")] = true;
    o[QStringLiteral("changesAllowed")] = changesToJson(item.changesAllowed);
    // An empty submenu still gets its empty "items" array. With no command and no separator flag,
    // that key is what makes itemFromJson accept it.
    if (item.isSubmenu()) {
        QJsonArray items;
        for (const TActionBarItem &child : item.items)
            items.append(itemToJson(child));
        o[QStringLiteral("items")] = items;
    }
    return o;
}

std::optional<TActionBarItem> itemFromJson(const QJsonValue &value, int depth)
{
    // Items directly on a bar have depth 0, so the seventeenth level of nesting is the last one
    // accepted; the limit bounds the recursion on a hostile or damaged file.
    if (!value.isObject() || depth > 16)
        return std::nullopt;
    const QJsonObject o = value.toObject();
    TActionBarItem item;
    item.separator = o.value(QStringLiteral("separator")).toBool();
    item.command = o.value(QStringLiteral("command")).toString();
    item.caption = o.value(QStringLiteral("caption")).toString();
    item.showCaption = o.value(QStringLiteral("showCaption")).toBool();
    const QJsonValue changes = o.value(QStringLiteral("changesAllowed"));
    // A list that is present decides all three flags: ["move"] allows moving and turns modify and
    // delete off. Unknown words in it are ignored.
    if (!changes.isUndefined()) {
        if (!changes.isArray())
            return std::nullopt;
        const QJsonArray a = changes.toArray();
        item.changesAllowed.modify = a.contains(QStringLiteral("modify"));
        item.changesAllowed.move = a.contains(QStringLiteral("move"));
        item.changesAllowed.remove = a.contains(QStringLiteral("delete"));
    }
    const QJsonValue items = o.value(QStringLiteral("items"));
    if (!items.isUndefined()) {
        // Checked before the children are read, so a command or separator that carries children is
        // rejected, not stripped of them.
        if (!items.isArray() || !item.isSubmenu())
            return std::nullopt;
        for (const QJsonValue &child : items.toArray()) {
            const auto c = itemFromJson(child, depth + 1);
            if (!c)
                return std::nullopt;
            item.items.append(*c);
        }
    }
    if (!item.separator && item.command.isEmpty() && items.isUndefined())
        return std::nullopt; // neither command, separator nor submenu
    return item;
}

} // namespace

QString defaultPath()
{
    return QDir(ConfigDirectory::path()).filePath(QStringLiteral("layout.dat"));
}

QByteArray toJson(const Layout &layout)
{
    QJsonObject root;
    root[QStringLiteral("format")] = FormatTag;
    root[QStringLiteral("version")] = FormatVersion;
    QJsonArray bars;
    for (const TActionBar &bar : layout.bars) {
        QJsonObject b;
        b[QStringLiteral("caption")] = bar.caption;
        b[QStringLiteral("kind")] = nameOf(kindNames, bar.kind);
        b[QStringLiteral("visible")] = bar.visible;
        b[QStringLiteral("captionOptions")] = nameOf(captionNames, bar.captionOptions);
        QJsonArray items;
        for (const TActionBarItem &item : bar.items)
            items.append(itemToJson(item));
        b[QStringLiteral("items")] = items;
        bars.append(b);
    }
    root[QStringLiteral("bars")] = bars;
    const TActionManagerOptions &opt = layout.options;
    QJsonObject options;
    options[QStringLiteral("recentlyUsedFirst")] = opt.recentlyUsedFirst;
    options[QStringLiteral("fullMenusAfterDelay")] = opt.fullMenusAfterDelay;
    options[QStringLiteral("largeIcons")] = opt.largeIcons;
    options[QStringLiteral("showTips")] = opt.showTips;
    options[QStringLiteral("shortcutsInTips")] = opt.shortcutsInTips;
    options[QStringLiteral("menuAnimation")] = nameOf(animationNames, opt.menuAnimation);
    root[QStringLiteral("options")] = options;
    QJsonObject usage;
    // QHash iterates in no fixed order, but QJsonObject keeps its keys sorted, so equal layouts
    // give equal text.
    for (auto it = layout.usage.cbegin(); it != layout.usage.cend(); ++it)
        usage[it.key()] = it.value();
    root[QStringLiteral("usage")] = usage;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The kinds must match one to one and in order, because paths and the manager address a bar by its
// position.
std::optional<Layout> fromJson(const QByteArray &text, const QList<TActionBarKind> &kinds)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    // A missing or non-numeric version reads as 0 and is refused like any other number but
    // FormatVersion.
    if (root.value(QStringLiteral("format")).toString() != FormatTag
        || root.value(QStringLiteral("version")).toInt() != FormatVersion)
        return std::nullopt;
    const QJsonArray bars = root.value(QStringLiteral("bars")).toArray();
    if (bars.size() != kinds.size())
        return std::nullopt;
    Layout layout;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        const QJsonObject b = bars.at(i).toObject();
        TActionBar bar;
        bar.caption = b.value(QStringLiteral("caption")).toString();
        const auto kind = valueOf(kindNames, b.value(QStringLiteral("kind")));
        const auto captions = valueOf(captionNames, b.value(QStringLiteral("captionOptions")));
        // A bar entry that is not an object became an empty one above, so it fails here for want
        // of a kind.
        if (!kind || *kind != kinds.at(i) || !captions || !b.value(QStringLiteral("items")).isArray())
            return std::nullopt;
        bar.kind = *kind;
        bar.captionOptions = *captions;
        bar.visible = b.value(QStringLiteral("visible")).toBool(true);
        for (const QJsonValue &v : b.value(QStringLiteral("items")).toArray()) {
            const auto item = itemFromJson(v, 0);
            if (!item)
                return std::nullopt;
            bar.items.append(*item);
        }
        layout.bars.append(bar);
    }
    // Each option falls back to the value a new TActionManagerOptions has, not to the manager's
    // current one, since load replaces the options as a whole.
    const QJsonObject o = root.value(QStringLiteral("options")).toObject();
    TActionManagerOptions &opt = layout.options;
    opt.recentlyUsedFirst = o.value(QStringLiteral("recentlyUsedFirst")).toBool(opt.recentlyUsedFirst);
    opt.fullMenusAfterDelay = o.value(QStringLiteral("fullMenusAfterDelay")).toBool(opt.fullMenusAfterDelay);
    opt.largeIcons = o.value(QStringLiteral("largeIcons")).toBool(opt.largeIcons);
    opt.showTips = o.value(QStringLiteral("showTips")).toBool(opt.showTips);
    opt.shortcutsInTips = o.value(QStringLiteral("shortcutsInTips")).toBool(opt.shortcutsInTips);
    opt.menuAnimation = valueOf(animationNames, o.value(QStringLiteral("menuAnimation"))).value_or(opt.menuAnimation);
    const QJsonObject usage = root.value(QStringLiteral("usage")).toObject();
    for (auto it = usage.begin(); it != usage.end(); ++it) {
        // toInt gives 0 for a fraction or a number beyond int, so 3 is kept while 0, -2 and 2.5
        // are dropped.
        if (it.value().isDouble() && it.value().toInt() > 0)
            layout.usage.insert(it.key(), it.value().toInt());
    }
    return layout;
}

void setQuestion(Question q)
{
    question() = std::move(q);
}

void setNotice(Notice n)
{
    notice() = std::move(n);
}

bool load(TActionManager &manager, const QString &path, QHash<QString, int> *usage)
{
    const StateFile::Contents contents = StateFile::read(path);
    if (!contents.exists)
        return false;
    // The bars the manager has now set the expected kinds, so they must be in place before load is
    // called.
    QList<TActionBarKind> kinds;
    for (const TActionBar &bar : manager.bars())
        kinds.append(bar.kind);
    const std::optional<Layout> layout = fromJson(contents.data, kinds);
    if (!layout) {
        // A FIFO or a device is not ours to delete: offering it would only unlink the user's node.
        if (contents.special)
            StateFile::noteLeftAlone(path);
        else if (ask(Texts::layoutLoadError(path) + QLatin1Char('\n') + Texts::layoutDeleteQuestion()))
            StateFile::remove(path);
        return false;
    }
    // Reached only with a complete layout; on every earlier return the bars, the options and the
    // caller's usage are unchanged.
    manager.setBars(layout->bars);
    manager.options() = layout->options;
    if (usage)
        *usage = layout->usage;
    return true;
}

bool save(const TActionManager &manager, const QHash<QString, int> &usage)
{
    const QString path = manager.fileName();
    if (path.isEmpty())
        return false;
    Layout layout{manager.bars(), manager.options(), usage};
    // Creates missing parent directories too, and does nothing when they exist.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const StateFile::WriteResult result = StateFile::write(path, toJson(layout));
    // Only Failed leaves the switch and reaches the error box; a file left alone gets its note and
    // no box, though both return false.
    switch (result.outcome) {
    case StateFile::Outcome::Written:
        return true;
    case StateFile::Outcome::LeftAlone:
        StateFile::noteLeftAlone(path);
        return false;
    case StateFile::Outcome::Failed:
        break;
    }
    tell(Texts::layoutSaveError() + QLatin1Char('\n') + path + QStringLiteral(": ") + result.reason);
    return false;
}

} // namespace LayoutFile
