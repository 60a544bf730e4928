#pragma once

#include <QString>
#include <QStringList>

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
    static int defaultFilterIndex() { return 4; }

    QString FileName; // a full path, or empty

    // Shows the dialog modally at FileName; true (and FileName set) when the user accepts.
    bool Execute();
    QFileDialog *dialog() const { return m_dialog; }

private:
    Kind m_kind;
    QFileDialog *m_dialog;
};
