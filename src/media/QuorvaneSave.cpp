/*
 * Hands the main window to QDialog as parent, which deletes the dialog with itself.
 */
#include "QuorvaneSave.h"

TProgress::TProgress(QWidget *mainWindow)
    : QDialog(mainWindow)
{
}

void TProgress::SaveExcerpt(const QString &, const QString &, REFERENCE_TIME, REFERENCE_TIME) {}
