#pragma once

#include "core/MediaTime.h"
#include "cut/CutPreview.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// CutPreview answered off the UI thread: the main window asks what the excerpt of the marks will hold each time
// they change, and the answer arrives as answered() on the UI thread. Finding a video's key frame reads pages
// (a few megabytes of a high-definition picture stream), which would stall the window. A newer question replaces
// one not yet taken up. close() and the destructor return once the thread has ended.
class ExcerptPreviewer : public QObject {
    Q_OBJECT
public:
    explicit ExcerptPreviewer(QObject *parent = nullptr);
    ~ExcerptPreviewer() override;

    // The file the questions are about; its scan runs on the thread too.
    void open(const QString &fileName);
    void close();

    struct Answer {
        REFERENCE_TIME selStart = 0;
        REFERENCE_TIME selEnd = 0;
        std::optional<ExcerptPreview> excerpt; // nothing: failure says why
        QString failure;
    };
    void ask(REFERENCE_TIME selStart, REFERENCE_TIME selEnd);
    // The answer to the last question, once answered() has come for it.
    std::optional<Answer> answer() const { return m_answer; }

signals:
    void answered();

protected:
    bool event(QEvent *event) override;

private:
    void run(QString fileName, quint64 generation);

    std::thread m_thread;
    std::mutex m_mutex; // guards the block below
    std::condition_variable m_wake;
    bool m_quit = false;
    std::optional<std::pair<REFERENCE_TIME, REFERENCE_TIME>> m_question;
    std::optional<Answer> m_done; // answered on the thread, not yet taken on the UI thread
    quint64 m_generation = 0;

    std::optional<Answer> m_answer; // UI thread
};
