#include "FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

TFileDialog::TFileDialog(Kind kind, QWidget *parent)
    : m_kind(kind)
    , m_dialog(new QFileDialog(parent))
{
    m_dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    m_dialog->setOption(QFileDialog::ReadOnly, false);
    m_dialog->setSizeGripEnabled(true);
    m_dialog->setNameFilters(filters());
    m_dialog->selectNameFilter(filters().at(defaultFilterIndex()));
    if (kind == Kind::Open) {
        m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
        m_dialog->setFileMode(QFileDialog::ExistingFile);
    } else {
        m_dialog->setAcceptMode(QFileDialog::AcceptSave);
        m_dialog->setFileMode(QFileDialog::AnyFile);
        m_dialog->setDefaultSuffix(QStringLiteral("ogg"));
        m_dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    }
}

TFileDialog::~TFileDialog() = default; // the dialog is a child of its parent window

QStringList TFileDialog::filters()
{
    return {
        QStringLiteral("Ogg Vorbis Files (*.ogg)"),
        QStringLiteral("Ogg Media Files (*.ogm)"),
        QStringLiteral("All supported files (*.ogm *.ogg)"),
        QStringLiteral("All Files (*)"),
    };
}

bool TFileDialog::Execute()
{
    if (!FileName.isEmpty()) {
        const QFileInfo info(FileName);
        m_dialog->setDirectory(info.absolutePath());
        m_dialog->selectFile(info.fileName());
    }
    if (m_dialog->exec() != QDialog::Accepted)
        return false;
    const QStringList files = m_dialog->selectedFiles();
    if (files.isEmpty())
        return false;
    FileName = files.constFirst();
    return true;
}
