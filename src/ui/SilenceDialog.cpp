/*
 * Finds the silent stretches of a file and offers the sound between them as tracks. setFile starts
 * a thread that reads the sound levels, and its answer comes back to the window's thread through a
 * queued call to readEnded. The levels are then kept, so a change of threshold or minimum length
 * only runs recompute again, without another read. Each recompute renews the tracks, the silences,
 * the note and the Apply button together and passes the silences to OnSilences.
 */
#include "ui/SilenceDialog.h"

#include "core/Texts.h"
#include "cut/OggInput.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TSilenceDialog::TSilenceDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SilenceDialog"));
    setWindowTitle(tr("Find Silences"));

    Threshold = new QDoubleSpinBox(this);
    Threshold->setObjectName(QStringLiteral("Threshold"));
    Threshold->setRange(-120, 0);
    Threshold->setDecimals(1);
    Threshold->setSingleStep(1);
    Threshold->setSuffix(QStringLiteral(" dBFS"));
    Threshold->setValue(-48);
    MinLength = new QDoubleSpinBox(this);
    MinLength->setObjectName(QStringLiteral("MinLength"));
    MinLength->setRange(0.01, 600);
    MinLength->setDecimals(2);
    MinLength->setSingleStep(0.1);
    MinLength->setSuffix(QLatin1Char(' ') + Texts::seconds());
    MinLength->setValue(0.5);
    Note = new QLabel(this);
    Note->setObjectName(QStringLiteral("Note"));
    Note->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(this);
    Apply = buttons->addButton(tr("&Apply"), QDialogButtonBox::AcceptRole);
    Apply->setObjectName(QStringLiteral("Apply"));
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *form = new QFormLayout;
    form->addRow(tr("&Threshold:"), Threshold);
    form->addRow(tr("&Minimum length:"), MinLength);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Note);
    layout->addWidget(buttons);

    // Connected after the starting values are set, so those don't trigger a recompute; the single
    // call below brings the note and the Apply button into their first state.
    const auto changed = [this] { recompute(); };
    connect(Threshold, &QDoubleSpinBox::valueChanged, this, changed);
    connect(MinLength, &QDoubleSpinBox::valueChanged, this, changed);
    recompute();
}

// The threads use this dialog and their Read objects, so both must outlive them. Destroying a
// std::thread that is still joinable would also end the program. Closing during a long read
// therefore waits for it to finish.
TSilenceDialog::~TSilenceDialog()
{
    for (const std::unique_ptr<Read> &read : m_reads)
        if (read->thread.joinable())
            read->thread.join();
}

void TSilenceDialog::setFile(const QString &file, REFERENCE_TIME duration)
{
    // Nothing to do when this file has already been answered, be it with levels or with an error.
    if (file == m_file && duration == m_duration && (m_levels || !m_error.isEmpty()))
        return;
    m_file = file;
    m_duration = duration;
    // Both are cleared before the read starts, because readEnded takes an answer only while
    // neither is set. An empty file name stops here, with no levels and no read.
    m_levels.reset();
    m_error.clear();
    if (!file.isEmpty())
        startRead();
    recompute();
}

void TSilenceDialog::startRead()
{
    // Decoding a long file takes seconds: it runs beside the window, which stays usable.
    auto read = std::make_unique<Read>();
    read->file = m_file;
    // The Read lives on the heap and its address stays the same when the pointer moves into
    // m_reads, so the thread can keep using it until readEnded erases it.
    Read *raw = read.get();
    read->thread = std::thread([this, raw] {
        raw->levels = readVorbisLevels(raw->file, Window, &raw->error);
        // The dialog waits for this thread before it goes, so it is there to receive the call.
        QMetaObject::invokeMethod(this, [this, raw] { readEnded(raw); }, Qt::QueuedConnection);
    });
    m_reads.push_back(std::move(read));
}

void TSilenceDialog::readEnded(Read *read)
{
    const auto it = std::find_if(m_reads.begin(), m_reads.end(), [read](const auto &r) { return r.get() == read; });
    if (it == m_reads.end())
        return;
    // The call is the last thing the thread does, so the join hardly waits; after it, the levels
    // and the error can be read without a lock.
    read->thread.join();
    // The answer about a file that is no longer the one asked about is dropped.
    if (read->file == m_file && !m_levels && m_error.isEmpty()) {
        m_levels = std::move(read->levels);
        m_error = m_levels ? QString() : read->error;
    }
    // Destroys the Read, so `read` must not be used below this line.
    m_reads.erase(it);
    recompute();
    // Sent for a dropped answer as well; levelsAnswered() tells whether the current file has its
    // answer.
    emit levelsRead();
}

// Starts from empty lists, so while the levels are missing there are no tracks, Apply is disabled
// and OnSilences gets an empty list in place of the earlier silences.
void TSilenceDialog::recompute()
{
    m_tracks.clear();
    m_silences.clear();
    if (!m_levels) {
        Note->setText(m_error.isEmpty() ? Texts::silenceReading() : m_error);
    } else {
        // Adding 0.5 before the fraction is cut off rounds to the nearest time unit.
        const auto minLength = REFERENCE_TIME(MinLength->value() * double(MediaTime::Second) + 0.5);
        m_tracks = segmentsBetweenSilences(*m_levels, Window, Threshold->value(), minLength, m_duration);
        // The silences are what lies between and around the tracks.
        REFERENCE_TIME from = 0;
        // `from` is the end of the sound so far. With a duration of 100 and tracks 10-40 and 50-90
        // the silences are 0-10, 40-50 and 90-100. A track without an end runs to the end of the
        // file and leaves no silence after it.
        for (const Segment &track : m_tracks) {
            if (track.start > from)
                m_silences.emplace_back(from, track.start);
            from = track.end.value_or(m_duration);
        }
        // Without any track the list of silences stays empty too, rather than holding the whole
        // file.
        if (!m_tracks.empty() && from < m_duration)
            m_silences.emplace_back(from, m_duration);
        Note->setText(m_tracks.empty() ? Texts::silenceNone()
                                       : Texts::silenceFound(int(m_silences.size()), int(m_tracks.size())));
    }
    Apply->setEnabled(!m_tracks.empty());
    if (OnSilences)
        OnSilences(m_silences);
}
