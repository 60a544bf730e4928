/*
 * Turns typed text into a time and offers that as a reusable dialog. setTime() prepares the field
 * before the dialog is shown, accept() parses it through ReadTypedTime(), and time() gives the
 * result once the dialog has been accepted. Text that cannot be parsed leaves the stored time as
 * it was.
 */
#include "ui/GotoTime.h"

#include "core/TimeText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

std::optional<REFERENCE_TIME> ReadTypedTime(const QString &text, QString *message)
{
    const QString trimmed = text.trimmed();
    TimeTextError error = TimeTextError::None;
    const std::optional<REFERENCE_TIME> time = parseTimeText(trimmed, &error);
    // Written on success too, so callers must go by the returned optional and not by whether a
    // message was set.
    if (message)
        *message = timeTextMessage(error, trimmed);
    return time;
}

TGotoTimeDlg::TGotoTimeDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GotoTime"));
    setWindowTitle(tr("Go to Time"));
    auto *column = new QVBoxLayout(this);
    auto *label = new QLabel(tr("&Time (seconds, or [HH:]MM:SS.mmm):"), this);
    column->addWidget(label);
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    label->setBuddy(Edit);
    column->addWidget(Edit);
    Message = new QLabel(this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setWordWrap(true);
    QPalette alert = Message->palette();
    alert.setColor(QPalette::WindowText, QColor(0xb0, 0x1c, 0x1c));
    Message->setPalette(alert);
    Message->setVisible(false);
    column->addWidget(Message);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TGotoTimeDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TGotoTimeDlg::reject);
    column->addWidget(buttons);
    // A message that appears must not push the buttons out of a dialog that keeps its size.
    column->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // textEdited comes only from the user's editing, not from setText(), which is why setTime()
    // hides the message itself.
    connect(Edit, &QLineEdit::textEdited, this, [this] { Message->setVisible(false); });
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 48);
}

void TGotoTimeDlg::setTime(REFERENCE_TIME t)
{
    Edit->setText(FormatMediaTime(t));
    Edit->selectAll();
    Edit->setFocus();
    Message->clear();
    Message->setVisible(false);
}

void TGotoTimeDlg::accept()
{
    QString message;
    const std::optional<REFERENCE_TIME> t = ReadTypedTime(Edit->text(), &message);
    if (!t) {
        Message->setText(message);
        Message->setVisible(true);
        Edit->setFocus();
        return;
    }
    // Stored before QDialog::accept(), which ends exec(): the caller reads time() right after
    // that.
    m_time = *t;
    QDialog::accept();
}
