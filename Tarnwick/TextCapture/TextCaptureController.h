#pragma once

#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/Text/TextRecognizing.h"
#include "Tarnwick/TextCapture/TextNotice.h"

#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace tarnwick {

class Pasteboarding;
class SettingsStore;

// How the text capture tells the user and waits; tests hand in their own.
struct TextCaptureOptions {
    std::function<void(const TextNotice&)> show = &TextNotice::show;
    kestrin::Sleeper* sleeper = &kestrin::Sleeper::monotonic();
    // The image file the user picks, nothing when they cancel; the open panel when empty.
    std::function<QCoro::Task<std::optional<QString>>()> chooseImage;
};

// Reads the text (or the QR and bar codes) of a picture and puts it on the clipboard, telling
// the user by toasts what happened: a stored capture, a picture in memory (a fresh area) or
// an image file the user picks. Only the newest request counts: each one cancels the one
// before, which then never touches the clipboard nor shows a result.
//
// Main thread only; decoding and reading run in the background. The services must outlive
// the controller, and the controller every request it started (the application keeps one
// for the whole run).
class TextCaptureController {
public:
    using Options = TextCaptureOptions;

    static constexpr std::chrono::milliseconds progressDelay{1000};
    // The launch has settled by then: the warm-up does not compete with it.
    static constexpr std::chrono::milliseconds warmUpDelay{5000};
    // The toast shows this much of the copied text at most: a whole page would keep it up
    // for minutes and be read out in full to assistive technologies.
    static constexpr qsizetype maxDetailLength = 200;

    TextCaptureController(TextRecognizing& recognizer, Pasteboarding& pasteboard, const SettingsStore& settings,
                          Options options = {});

    // The text of a stored capture; a recording only gets a toast.
    void recognize(const CaptureItem& item);
    // The text of a picture in memory (a fresh area).
    void recognize(const QImage& image);
    // Lets the user pick an image file and reads its text.
    void recognizeFile();
    // Has the recogniser read its sample warmUpDelay from now, in the background, so that the
    // first recognition finds it ready. Once, at launch.
    void warmUp();

    // The toast's line for copied text: on one line, cut after maxDetailLength characters.
    static QString detailFor(const QString& text);

private:
    QCoro::Task<> recognizeStored(CaptureItem item);
    QCoro::Task<> recognizeChosenFile();
    QCoro::Task<> run(QImage image, CancellationToken cancel);
    QCoro::Task<> showProgress(CancellationToken stop);
    // Holds only the recogniser and the clock, which outlive the controller.
    static QCoro::Task<> warmUpLater(TextRecognizing& recognizer, kestrin::Sleeper& sleeper);
    void delivered(const RecognitionResult& result, std::chrono::steady_clock::time_point start);
    void tell(const QString& title, const QString& detail, const QString& symbol) const;

    TextRecognizing& m_recognizer;
    Pasteboarding& m_pasteboard;
    const SettingsStore& m_settings;
    Options m_options;
    std::optional<CancellationToken> m_running;
    AppLog m_log{LogCategory::ocr};
};

} // namespace tarnwick
