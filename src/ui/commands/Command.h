#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class TActionList;

// One named command of the program: category, caption (an '&' marks the accelerator), hint of the form
// "short|long" (tooltips show the short part, the status bar the long part; without a bar both are the
// whole hint), shortcut, image, enabled, checked and auto-check flags, an execute handler and an
// optional update handler (its enablement rule).
//
// The command's QAction holds its state and its shortcut (added to the main window, so the shortcut
// works while that window is active). Menus and toolbar show proxies of it built by TActionManager.
// Every way of running a command (menu entry, toolbar button, shortcut, code) goes through execute():
// update first; a disabled command does nothing; an auto-check command toggles its check; then the
// execute handler runs. Errors thrown by the handlers propagate to the caller.
class TCommand : public QObject {
    Q_OBJECT
public:
    using ExecuteHandler = std::function<void()>;
    using UpdateHandler = std::function<void(TCommand &)>;

    TCommand(const QString &name, const QString &category, QObject *parent = nullptr);
    ~TCommand() override;

    QString name() const { return objectName(); }
    QString category() const { return m_category; }
    QAction *action() const { return m_action; }
    // The list the command belongs to (its list-level rule runs first), or null.
    TActionList *list() const { return m_list; }

    QString caption() const;
    void setCaption(const QString &caption);
    QString hint() const { return m_hint; }
    void setHint(const QString &hint);
    QString shortHint() const { return GetShortHint(m_hint); }
    QString longHint() const { return GetLongHint(m_hint); }
    static QString GetShortHint(const QString &hint); // the part before the first '|', or all of it
    static QString GetLongHint(const QString &hint);  // the part after the first '|', or all of it

    QKeySequence shortcut() const;
    void setShortcut(const QKeySequence &shortcut);
    int imageIndex() const { return m_imageIndex; }
    QIcon icon() const;
    void setImage(int index, const QIcon &icon); // index -1: no image

    bool isEnabled() const;
    void setEnabled(bool enabled);
    bool isChecked() const;
    void setChecked(bool checked);
    bool autoCheck() const { return m_autoCheck; }
    void setAutoCheck(bool autoCheck);

    void setOnExecute(ExecuteHandler handler) { m_onExecute = std::move(handler); }
    void setOnUpdate(UpdateHandler handler) { m_onUpdate = std::move(handler); }

    // Refreshes the state: the list-level rule first (it may settle the update by itself), then the
    // command's own update handler; a command without one keeps its state.
    void update();
    // Update, then nothing if disabled; otherwise toggle an auto-check command and run the execute
    // handler. True when the handler ran.
    bool execute();

    // Called by the action's own trigger (the shortcut); an error is shown, not thrown.
    void executeFromUi();

signals:
    // Caption, hint, image, shortcut, enabled or checked state changed.
    void changed();
    // The execute handler has run to its end.
    void executed();

private:
    friend class TActionList;
    QString m_category;
    QString m_hint;
    int m_imageIndex = -1;
    bool m_autoCheck = false;
    QAction *m_action = nullptr;
    TActionList *m_list = nullptr;
    ExecuteHandler m_onExecute;
    UpdateHandler m_onUpdate;
};

// A list of commands with an optional list-level rule that runs before each command's own update.
// The rule returns true when it has settled the update (the command's own rule is then not consulted).
class TActionList : public QObject {
    Q_OBJECT
public:
    using ListUpdateHandler = std::function<bool(TCommand &)>;

    TActionList(const QString &name, const QString &caption, QObject *parent = nullptr);

    QString name() const { return objectName(); }
    QString caption() const { return m_caption; } // as the customization dialog shows it: "Media Actions"
    void add(TCommand *command);
    const QList<TCommand *> &commands() const { return m_commands; }

    void setOnUpdate(ListUpdateHandler handler) { m_onUpdate = std::move(handler); }
    bool runListUpdate(TCommand &command);

private:
    QString m_caption;
    QList<TCommand *> m_commands;
    ListUpdateHandler m_onUpdate;
};
