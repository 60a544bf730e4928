#pragma once

// TestSupport.h, and what only the user interface's tests need: the recorder that replaces the
// application's error box. For tests that link quorvane_ui.

#include "support/TestSupport.h"
#include "ui/Application.h"
#include "ui/WaveformView.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace TestSupport {

// Every waveform a test computes is cached in a temporary folder of its own process, never in the user's
// cache folder: set before main() in every test that includes this header.
inline const bool waveformCacheRedirected = [] {
    static QTemporaryDir folder;
    TWaveformView::setCacheFolderOverride(folder.path() + QStringLiteral("/waveforms"));
    return folder.isValid();
}();

// Records every error text the application shows instead of showing a box, while it lives; then the
// box is back. onShown, when set, runs after each text is recorded (to note what was on screen).
class ErrorRecorder {
public:
    ErrorRecorder()
    {
        TApplication::setErrorReporter([this](const QString &text) {
            texts << text;
            if (onShown)
                onShown(text);
        });
    }
    ~ErrorRecorder() { TApplication::setErrorReporter({}); }
    ErrorRecorder(const ErrorRecorder &) = delete;
    ErrorRecorder &operator=(const ErrorRecorder &) = delete;

    QStringList texts;
    std::function<void(const QString &text)> onShown;
};

} // namespace TestSupport
