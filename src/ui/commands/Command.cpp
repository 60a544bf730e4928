/*
 * Wraps a named command around one QAction child, which holds caption, shortcut, icon, enabled and
 * checked state, while hint, image index and handlers live in the command. Setters write to the
 * action, whose changed signal is passed on as the command's own. A trigger of the action goes
 * through executeFromUi() to execute(), which lets the list's rule and the command's update
 * handler settle the state before the execute handler runs.
 */
#include "ui/commands/Command.h"

#include "ui/Application.h"

#include <QAction>

TCommand::TCommand(const QString &name, const QString &category, QObject *parent)
    : QObject(parent)
    , m_category(category)
    , m_action(new QAction(this))
{
    setObjectName(name);
    m_action->setObjectName(name);
    m_action->setShortcutContext(Qt::WindowShortcut);
    connect(m_action, &QAction::changed, this, &TCommand::changed);
    connect(m_action, &QAction::triggered, this, [this] {
        // Qt toggles a checkable action before it reports the trigger; the command toggles its own
        // check under its rules, so Qt's toggle is taken back first.
        if (m_action->isCheckable()) {
            // The signals stay blocked so that listeners do not take this correction for a further
            // change of the check.
            const QSignalBlocker block(m_action);
            m_action->setChecked(!m_action->isChecked());
        }
        executeFromUi();
    });
}

TCommand::~TCommand() = default;

QString TCommand::caption() const { return m_action->text(); }

void TCommand::setCaption(const QString &caption) { m_action->setText(caption); }

void TCommand::setHint(const QString &hint)
{
    if (m_hint == hint)
        return;
    // Stored before the action is touched: setToolTip() can emit changed at once, and a listener
    // reading hint() must get the new text.
    m_hint = hint;
    m_action->setToolTip(shortHint());
    m_action->setStatusTip(longHint());
}

QString TCommand::GetShortHint(const QString &hint)
{
    // With "Open|Opens a file" the bar is at 4: this returns "Open", and GetLongHint() returns
    // what starts at 5, "Opens a file".
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString TCommand::GetLongHint(const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

QKeySequence TCommand::shortcut() const { return m_action->shortcut(); }

void TCommand::setShortcut(const QKeySequence &shortcut) { m_action->setShortcut(shortcut); }

QIcon TCommand::icon() const { return m_action->icon(); }

void TCommand::setImage(int index, const QIcon &icon)
{
    m_imageIndex = index;
    m_action->setIcon(index < 0 ? QIcon() : icon);
}

bool TCommand::isEnabled() const { return m_action->isEnabled(); }

void TCommand::setEnabled(bool enabled) { m_action->setEnabled(enabled); }

bool TCommand::isChecked() const { return m_action->isChecked(); }

void TCommand::setChecked(bool checked)
{
    if (checked)
        m_action->setCheckable(true);
    m_action->setChecked(checked);
}

void TCommand::setAutoCheck(bool autoCheck)
{
    m_autoCheck = autoCheck;
    if (autoCheck)
        m_action->setCheckable(true);
}

void TCommand::update()
{
    if (m_list && m_list->runListUpdate(*this))
        return;
    if (m_onUpdate)
        m_onUpdate(*this);
}

bool TCommand::execute()
{
    // Updating first matters, since the handlers may change the enabled flag tested next. The
    // check is toggled before the handler runs, so the handler sees the new value; if it throws,
    // executed() is not emitted.
    update();
    if (!isEnabled())
        return false;
    if (m_autoCheck)
        setChecked(!isChecked());
    if (m_onExecute)
        m_onExecute();
    emit executed();
    return true;
}

void TCommand::executeFromUi()
{
    TApplication::runGuarded([this] { execute(); });
}

TActionList::TActionList(const QString &name, const QString &caption, QObject *parent)
    : QObject(parent)
    , m_caption(caption)
{
    setObjectName(name);
}

void TActionList::add(TCommand *command)
{
    command->m_list = this;
    m_commands.append(command);
}

bool TActionList::runListUpdate(TCommand &command)
{
    // Without a list rule this is false, so TCommand::update() goes on to the command's own
    // handler.
    return m_onUpdate && m_onUpdate(command);
}
