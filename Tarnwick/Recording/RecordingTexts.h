#pragma once

#include <QString>

namespace tarnwick {

// The recording's words for the user, translated in the module's context, and the symbols
// of its notices.
struct RecordingTexts {
    RecordingTexts() = delete;

    static inline const QString stopSymbol = QStringLiteral("stop.circle.fill");
    static inline const QString microphoneOffSymbol = QStringLiteral("mic.slash.fill");
    static inline const QString soundOffSymbol = QStringLiteral("speaker.slash.fill");
    static inline const QString waitSymbol = QStringLiteral("hourglass");
    static inline const QString doneSymbol = QStringLiteral("checkmark.circle.fill");

    // Any text of the module, translated.
    static QString text(const char* key);

    static QString recordingStopped();
    static QString withoutMicrophone();
    static QString withoutMicrophoneDetail();
    static QString withoutSystemSound();
    static QString couldNotStart();
    static QString couldNotSave();
    static QString couldNotFinish();
    static QString makingGIF();
    static QString gifSaved();
    static QString couldNotMakeGIF();
};

} // namespace tarnwick
