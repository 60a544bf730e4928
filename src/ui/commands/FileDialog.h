#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

// One reusable file dialog of the main window (Open or Save As). It keeps the last file name for the
// whole run; FileName may also be written directly (the drop target, the proposed excerpt name).
class TFileDialog {
public:
    enum class Kind { Open, Save };

    TFileDialog(Kind kind, QWidget *parent);
    ~TFileDialog();
    TFileDialog(const TFileDialog &) = delete;
    TFileDialog &operator=(const TFileDialog &) = delete;

    // "Ogg Vorbis Files (*.ogg)" ... "All Files (*)", in the order the dialogs list them.
    static QStringList filters();
    // The filter selected when the dialog is created: "All supported files".
    static int defaultFilterIndex() { return 5; }

    QString FileName; // a full path, or empty

    // Save: a name the handler will refuse (the input itself) closes the dialog at once, without the
    // question whether to replace it, so that the refusal is what the user hears first.
    std::function<bool(const QString &)> Refused;
    // Save: the extension a name typed without one gets ("ogg" at first).
    void setDefaultSuffix(const QString &suffix);

    // Shows the dialog modally at FileName; true (and FileName set) when the user accepts.
    bool Execute();
    QFileDialog *dialog() const { return m_dialog; }

private:
    void fitColumns();

    Kind m_kind;
    QFileDialog *m_dialog;
    bool m_sized = false; // the first Execute gives it its starting size; the user's resizing then stays
};
