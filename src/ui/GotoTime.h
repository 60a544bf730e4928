#pragma once

#include "core/MediaTime.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;

// A time typed by the user in the window, in the forms of quorvane-cut (spaces around it are ignored): the
// time, or nothing with *message set to the parser's words for why.
std::optional<REFERENCE_TIME> ReadTypedTime(const QString &text, QString *message);

// Go to time: one line for a time and, under it, the message for a text that is not one. OK with a bad text
// shows the message and keeps the dialog open; nothing else changes.
class TGotoTimeDlg : public QDialog {
    Q_OBJECT
public:
    explicit TGotoTimeDlg(QWidget *parent = nullptr);

    QLineEdit *Edit = nullptr;
    QLabel *Message = nullptr;

    // The time accepted by the last OK.
    REFERENCE_TIME time() const { return m_time; }
    // Shows `t` as the text to start from, selected, and no message.
    void setTime(REFERENCE_TIME t);

    void accept() override;

private:
    REFERENCE_TIME m_time = 0;
};
