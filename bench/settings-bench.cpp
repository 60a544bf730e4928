// Times the settings store with a file padded by foreign keys: a start (load) and a close (save).
// Usage: settings-bench [KEYS]   (default 1000000). Works in a temporary folder only.
#include "settings/SettingsKey.h"
#include "settings/StoredSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // With no argument a million foreign keys are written. Text that is not a number converts to
    // 0, so the loop below then adds no padding at all.
    const qsizetype keys = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1'000'000;
    QTemporaryDir dir;
    {
        // The enclosing block ends before the clock starts: the QFile's destructor flushes and
        // closes it there, so load() finds the whole text on disk.
        QFile file(dir.filePath(QLatin1String(SettingsKey::FileName)));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray text = "[General]\nPrecision=1000000\nTop=10\nLeft=20\nWidth=500\nHeight=160\n";
        for (qsizetype i = 0; i < keys; ++i)
            text += "padding" + QByteArray::number(i) + "=some foreign value " + QByteArray::number(i) + '\n';
        text += "[Other]\nkey=value\n";
        file.write(text);
    }
    QElapsedTimer timer;
    timer.start();
    const StoredSettings::Loaded loaded = StoredSettings::load(dir.path());
    // restart() returns the load time and starts the next measurement at once, so filling the
    // snapshot counts towards the save.
    const qint64 loadMs = timer.restart();
    StoredSettings::Snapshot window;
    window.prefs = loaded.prefs;
    window.bounds = QRect(30, 40, 600, 160);
    StoredSettings::save(dir.path(), window);
    const qint64 saveMs = timer.elapsed();
    // Read after save(), so the printed size is that of the file the close left behind.
    const qint64 size = QFile(dir.filePath(QLatin1String(SettingsKey::FileName))).size();
    std::printf("%lld foreign keys, file %lld bytes: start %lld ms, close %lld ms\n", static_cast<long long>(keys),
                static_cast<long long>(size), static_cast<long long>(loadMs), static_cast<long long>(saveMs));
    return 0;
}
