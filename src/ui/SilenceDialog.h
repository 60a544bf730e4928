#pragma once

#include "core/MediaTime.h"
#include "core/SegmentList.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// Find silences: a threshold in dBFS and a minimum length; the sound between the silences becomes the
// tracks. The sound level of the file (RMS per 10 ms, readVorbisLevels) is read once per file on a thread of
// its own; the silences found at the settings shown go to OnSilences at once, for the waveform, before the
// split is applied. Apply accepts the dialog; tracks() are then the sound between the silences.
class TSilenceDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr REFERENCE_TIME Window = 10 * MediaTime::Millisecond;

    explicit TSilenceDialog(QWidget *parent = nullptr);
    ~TSilenceDialog() override; // waits for a read that still runs

    QDoubleSpinBox *Threshold = nullptr; // dBFS
    QDoubleSpinBox *MinLength = nullptr; // seconds
    QLabel *Note = nullptr;              // reading, what was found, or why nothing can be
    QPushButton *Apply = nullptr;

    // The file whose silences are sought (its levels are read unless they are known already).
    void setFile(const QString &file, REFERENCE_TIME duration);
    bool levelsKnown() const { return m_levels.has_value(); }
    // The read has ended, with the levels or with why there are none.
    bool levelsAnswered() const { return m_levels.has_value() || !m_error.isEmpty(); }

    // At the settings shown: the tracks, and the silences between and around them.
    const std::vector<Segment> &tracks() const { return m_tracks; }
    const std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> &silences() const { return m_silences; }

    std::function<void(const std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> &silences)> OnSilences;

signals:
    // The levels of the file have been read (or could not be).
    void levelsRead();

private:
    struct Read {
        QString file;
        std::thread thread;
        std::optional<std::vector<float>> levels;
        QString error;
    };
    void startRead();
    void readEnded(Read *read);
    void recompute();

    QString m_file;
    REFERENCE_TIME m_duration = 0;
    std::optional<std::vector<float>> m_levels;
    QString m_error;
    std::list<std::unique_ptr<Read>> m_reads; // running or ended, joined when they end
    std::vector<Segment> m_tracks;
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> m_silences;
};
