#pragma once

// What the ui and playback tests share: media time in milliseconds, waits on the event loop, and the
// small file helpers, and special files made inside a test's folder. QtCore and QtTest only.
//
// Two kinds of wait, because they differ in what runs meanwhile: aboutToBlock, which drives the main
// window's idle refresh, fires inside a QEventLoop (spinEventLoop, waitUntil, waitForIdle) but never
// inside QTest::qWait (pollUntil).

#include "core/MediaTime.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace TestSupport {

inline REFERENCE_TIME ms(qint64 milliseconds)
{
    return milliseconds * MediaTime::Millisecond;
}

// Runs the event loop for milliseconds; idle handlers run.
inline void spinEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop in slices of 20 ms until pred holds or timeoutMs pass; idle handlers run. True
// when pred held.
inline bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!pred()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        spinEventLoop(20);
    }
    return true;
}

// Delivers events through QTest::qWait in slices of sliceMs until pred holds or timeoutMs pass; the
// idle handlers do not run. True when pred held.
inline bool pollUntil(const std::function<bool()> &pred, int timeoutMs, int sliceMs = 20)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!pred()) {
        if (elapsed.elapsed() > timeoutMs)
            return false;
        QTest::qWait(sliceMs);
    }
    return true;
}

// Runs the event loop until its queue has run empty once (bounded by a second).
inline void waitForIdle()
{
    QSignalSpy idle(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock);
    QTimer::singleShot(50, [] {});
    idle.wait(1000);
}

// The whole content of a file; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Creates or replaces a file with data; true when all of it was written.
inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The kinds of file a state file can be, made only inside the test's own folder. True when made.
enum class Node { Fifo, NullDevice, ZeroDevice };
inline bool makeNode(const QString &path, Node kind)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == Node::Fifo)
        return ::mkfifo(name.constData(), 0644) == 0;
    const dev_t device = kind == Node::NullDevice ? makedev(1, 3) : makedev(1, 5);
    return ::mknod(name.constData(), S_IFCHR | 0666, device) == 0;
}

inline bool isCharDevice(const QString &path, unsigned major, unsigned minor)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode)
           && ::major(info.st_rdev) == major && ::minor(info.st_rdev) == minor;
}

// The system's /dev/null, /dev/zero and /dev/full are what they were: no test may ever replace them.
inline bool systemDevicesIntact()
{
    return isCharDevice(QStringLiteral("/dev/null"), 1, 3) && isCharDevice(QStringLiteral("/dev/zero"), 1, 5)
           && isCharDevice(QStringLiteral("/dev/full"), 1, 7);
}

} // namespace TestSupport
