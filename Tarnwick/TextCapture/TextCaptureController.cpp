/*
 * Turns a picture into text on the clipboard and reports by toast. Stored captures and chosen
 * files are decoded first, then join pictures from memory in the overload that takes a QImage.
 * That one cancels the token of the run before and starts a new run, which awaits the recogniser
 * while a second coroutine waits to show a progress toast. The token kept in m_running is what
 * links one request to the next.
 */
#include "Tarnwick/TextCapture/TextCaptureController.h"

#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"
#include "Tarnwick/SharedUI/FilePanels.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QCoro/QCoroFuture>

namespace tarnwick {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Tarnwick_TextCapture", text);
}

const QString failureSymbol = QStringLiteral("exclamationmark.circle.fill");
const QString successSymbol = QStringLiteral("checkmark.circle.fill");

} // namespace

TextCaptureController::TextCaptureController(TextRecognizing& recognizer, Pasteboarding& pasteboard,
                                             const SettingsStore& settings, Options options)
    : m_recognizer(recognizer)
    , m_pasteboard(pasteboard)
    , m_settings(settings)
    , m_options(std::move(options))
{
    // Filled in once here, so that recognizeChosenFile can call it unchecked; calling an empty
    // std::function throws.
    if (!m_options.chooseImage)
        m_options.chooseImage = [] { return FilePanels::chooseImage(false); };
}

void TextCaptureController::recognize(const CaptureItem& item)
{
    if (item.isRecording()) {
        tell(tr("Text is read from screenshots, not from videos"), {}, failureSymbol);
        return;
    }
    // A QCoro task starts at once and runs on after its handle is dropped. The item is passed by
    // value, since the caller's reference may be gone after the first suspension.
    [[maybe_unused]] const auto task = recognizeStored(item);
}

void TextCaptureController::recognize(const QImage& image)
{
    // Only a request that has its picture gets here, so a failed load or a dismissed panel leaves
    // a running recognition alone.
    if (m_running)
        m_running->cancel();
    const CancellationToken cancel;
    m_running = cancel;
    [[maybe_unused]] const auto task = run(image, cancel);
}

void TextCaptureController::recognizeFile()
{
    [[maybe_unused]] const auto task = recognizeChosenFile();
}

void TextCaptureController::warmUp()
{
    [[maybe_unused]] const auto task = warmUpLater(m_recognizer, *m_options.sleeper);
}

QString TextCaptureController::detailFor(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (line.size() <= maxDetailLength)
        return line;
    // Lengths are in UTF-16 units: 250 become 200 plus the ellipsis, or 199 plus the ellipsis when
    // unit 199, counted from 0, is a high surrogate.
    qsizetype cut = maxDetailLength;
    // Never between the halves of a surrogate pair.
    if (line.at(cut - 1).isHighSurrogate())
        --cut;
    return line.left(cut) + QChar(0x2026);
}

QCoro::Task<> TextCaptureController::recognizeStored(CaptureItem item)
{
    auto loading = ImageDecoder::loadInBackground(item.historyURL.toLocalFile());
    const std::optional<QImage> image = co_await loading;
    if (!image) {
        tell(tr("Could not open the image"), {}, failureSymbol);
        co_return;
    }
    recognize(*image);
}

QCoro::Task<> TextCaptureController::recognizeChosenFile()
{
    auto choosing = m_options.chooseImage();
    const std::optional<QString> path = co_await choosing;
    if (!path)
        co_return;
    // A link the user chose stands for its picture; the decoder itself follows none.
    auto loading = ImageDecoder::loadWithScale(QFileInfo(*path).canonicalFilePath());
    const std::optional<ImageDecoder::Decoded> decoded = co_await loading;
    if (!decoded) {
        tell(tr("Could not open the image"), {}, failureSymbol);
        co_return;
    }
    recognize(decoded->image);
}

QCoro::Task<> TextCaptureController::run(QImage image, CancellationToken cancel)
{
    const auto start = std::chrono::steady_clock::now();
    const CancellationToken progressStop;
    // Runs up to its sleep and then returns here, so the recognition starts without waiting for
    // the delay.
    [[maybe_unused]] const auto progress = showProgress(progressStop);
    auto recognizing = m_recognizer.recognize(std::move(image), cancel);
    const RecognitionOutcome outcome = co_await recognizing;
    // Done for every outcome: a recognition that takes 400 ms sets this before the 1000 ms are
    // over, and the progress toast never shows.
    progressStop.cancel();

    if (const RecognitionResult* result = outcome.result()) {
        // The recogniser may still finish after a cancel; its result is then dropped without a
        // toast.
        if (!cancel.isCancelled())
            delivered(*result, start);
    } else if (cancel.isCancelled() || outcome.isCancelled()) {
        // Tested before the failure branch, so an error from a superseded run is not shown to the
        // user.
        m_log.debug(QStringLiteral("OCR cancelled by a newer request"));
    } else {
        m_log.error(QStringLiteral("OCR failed: ") + AppLog::describe(*outcome.error()), kestrin::ReportPolicy::always);
        tell(tr("Could not recognize text"), {}, failureSymbol);
    }
}

QCoro::Task<> TextCaptureController::showProgress(CancellationToken stop)
{
    auto sleeping = m_options.sleeper->sleep(progressDelay);
    co_await sleeping;
    // The sleep is not cut short by the token, so it has to be checked on waking.
    if (!stop.isCancelled())
        tell(tr("Recognizing text…"), {}, QStringLiteral("text.viewfinder"));
}

QCoro::Task<> TextCaptureController::warmUpLater(TextRecognizing& recognizer, kestrin::Sleeper& sleeper)
{
    auto sleeping = sleeper.sleep(warmUpDelay);
    co_await sleeping;
    auto warming = recognizer.warmUp();
    co_await warming;
}

void TextCaptureController::delivered(const RecognitionResult& result, std::chrono::steady_clock::time_point start)
{
    // The setting is read at delivery, so a change made during recognition already applies.
    const QString text = result.clipboardText(m_settings.screenshot().ocrKeepLineBreaks);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    m_log.info(QStringLiteral("OCR: %1 lines, %2 codes, %3 ms")
                   .arg(result.lines.size())
                   .arg(result.barcodes.size())
                   .arg(elapsed.count()));
    // Returning before the copy keeps what the clipboard held.
    if (text.isEmpty()) {
        tell(tr("No text found"), {}, failureSymbol);
        return;
    }
    m_pasteboard.copyText(text);
    // One code is enough for the second title, even if lines were read too. The clipboard has the
    // full text; only the toast is shortened.
    tell(result.barcodes.isEmpty() ? tr("Text copied") : tr("QR code copied"), detailFor(text), successSymbol);
}

void TextCaptureController::tell(const QString& title, const QString& detail, const QString& symbol) const
{
    if (m_options.show)
        m_options.show({title, detail, symbol});
}

} // namespace tarnwick
