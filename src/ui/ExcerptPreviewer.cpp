/*
 * Answers excerpt questions on a worker thread and hands the results to the thread that owns the
 * object. ask() leaves a question in m_question; run() takes it, puts the result in m_done and
 * posts an event; event() moves it to m_answer and emits answered(). The generation number raised
 * by close() tells events of an earlier file apart.
 */
#include "ui/ExcerptPreviewer.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
const QEvent::Type AnsweredType = QEvent::Type(QEvent::registerEventType());

class AnsweredEvent : public QEvent {
public:
    explicit AnsweredEvent(quint64 fromGeneration)
        : QEvent(AnsweredType)
        , generation(fromGeneration)
    {
    }
    const quint64 generation;
};
} // namespace

ExcerptPreviewer::ExcerptPreviewer(QObject *parent)
    : QObject(parent)
{
}

ExcerptPreviewer::~ExcerptPreviewer()
{
    close();
}

void ExcerptPreviewer::open(const QString &fileName)
{
    close();
    std::lock_guard lock(m_mutex);
    // close() left m_quit set, and a thread started like that would end at its first wait.
    m_quit = false;
    m_thread = std::thread(&ExcerptPreviewer::run, this, fileName, m_generation);
}

void ExcerptPreviewer::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_question.reset();
        m_done.reset();
        ++m_generation; // answers already posted are dropped
    }
    m_wake.notify_all();
    // Joined without holding the mutex, which run() must take to see m_quit.
    if (m_thread.joinable())
        m_thread.join();
    m_answer.reset();
}

void ExcerptPreviewer::ask(REFERENCE_TIME selStart, REFERENCE_TIME selEnd)
{
    {
        std::lock_guard lock(m_mutex);
        m_question = std::make_pair(selStart, selEnd);
    }
    m_wake.notify_all();
}

void ExcerptPreviewer::run(QString fileName, quint64 generation)
{
    CutPreview preview;
    const bool opened = preview.open(fileName);
    for (;;) {
        std::pair<REFERENCE_TIME, REFERENCE_TIME> question;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_question; });
            if (m_quit)
                return;
            question = *m_question;
            m_question.reset();
        }
        Answer answer;
        answer.selStart = question.first;
        answer.selEnd = question.second;
        if (opened)
            answer.excerpt = preview.excerpt(question.first, question.second);
        if (!answer.excerpt)
            answer.failure = preview.failureMessage();
        {
            std::lock_guard lock(m_mutex);
            if (m_quit)
                return;
            m_done = std::move(answer);
        }
        QCoreApplication::postEvent(this, new AnsweredEvent(generation));
    }
}

bool ExcerptPreviewer::event(QEvent *event)
{
    if (event->type() != AnsweredType)
        return QObject::event(event);
    {
        std::lock_guard lock(m_mutex);
        // Two answers may be finished before the first event arrives: that event takes the newer
        // one, and the second finds m_done empty and emits nothing.
        if (static_cast<AnsweredEvent *>(event)->generation != m_generation || !m_done)
            return true;
        m_answer = std::move(m_done);
        // A moved-from optional still holds a value, so the reset is what empties it.
        m_done.reset();
    }
    // Emitted after the lock is released, so that a slot may call ask(), which takes the same
    // mutex.
    emit answered();
    return true;
}
