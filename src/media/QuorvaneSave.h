#pragma once

#include "MediaTime.h"

#include <QDialog>

// The save-progress dialog: cuts [cutStart, cutEnd) of inputFile into outputFile.
class TProgress : public QDialog {
    Q_OBJECT
public:
    explicit TProgress(QWidget *mainWindow);
    void SaveExcerpt(const QString &inputFile, const QString &outputFile, REFERENCE_TIME cutStart,
                     REFERENCE_TIME cutEnd);
};
