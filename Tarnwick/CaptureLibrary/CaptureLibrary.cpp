/*
 * Takes a capture to the clipboard, the history and, if wanted, a file of the user's, and reports
 * the outcome as a Delivery. deliver() starts a DeliveryPipeline on the shared delivery threads,
 * awaits its picture, then runs the history write and writeDelivered() side by side. A failed
 * write is noted in the Delivery and does not stop the other; only a missing PNG ends the delivery
 * with an error. The coroutines use members after each co_await, so the library must outlive a
 * delivery in progress.
 */
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

#include "Tarnwick/CaptureLibrary/DeliveryPipeline.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"

#include <QElapsedTimer>
#include <QLocale>

#include <QCoro/QCoroFuture>

namespace tarnwick {

namespace {

// The size and scale come from the processed picture, not from the capture, so the record
// describes the image that is stored.
CaptureRecord newRecord(const CapturedImage& capture, const DeliveryPipeline::Picture& picture)
{
    CaptureRecord record;
    record.id = QUuid::createUuid();
    record.date = capture.date;
    record.mode = rawValue(capture.mode);
    record.pixelWidth = picture.image.width();
    record.pixelHeight = picture.image.height();
    record.scale = picture.scale;
    record.appName = capture.appName;
    record.windowTitle = capture.windowTitle;
    return record;
}

// "Deliver 2880×1800: 93 ms".
QString timingLine(const CaptureRecord& record, qint64 milliseconds)
{
    return QStringLiteral("Deliver ") + QString::number(record.pixelWidth) + QChar(0x00D7)
           + QString::number(record.pixelHeight) + QStringLiteral(": ") + QLocale().toString(milliseconds)
           + QStringLiteral(" ms");
}

} // namespace

CaptureLibrary::CaptureLibrary(Pasteboarding& pasteboard, const CaptureStoring& store, SoundPlaying& sound,
                               SettingsStore& settings, QString temporaryRoot, QObject* parent)
    : QObject(parent),
      m_pasteboard(pasteboard),
      m_store(store),
      m_sound(sound),
      m_settings(settings),
      m_temporaryRoot(std::move(temporaryRoot))
{
    // Counting hangs on the signal itself, so an emit anywhere in the class is counted without
    // further code.
    connect(this, &CaptureLibrary::historyDidChange, this, [this] { ++m_historyChanges; });
}

// The clipboard is taken at once and served when the PNG is ready, so it is ours within a
// moment of the capture; the history write starts as soon as the PNG is there, while the
// user's format and the thumbnail are still being made.
QCoro::Task<CaptureResult<Delivery>> CaptureLibrary::deliver(CapturedImage capture, std::optional<bool> copying,
                                                             std::optional<bool> saving)
{
    // A copy, so the overrides hold for this delivery only. An absent one keeps the setting: with
    // saveToFile on and saving set to false, no file is written and the setting stays on.
    ScreenshotSettings options = m_settings.screenshot();
    options.copyToClipboard = copying.value_or(options.copyToClipboard);
    options.saveToFile = saving.value_or(options.saveToFile);
    QElapsedTimer clock;
    clock.start();

    DeliveryPipeline pipeline(m_deliveryThreads, capture, options, options.saveToFile);
    // An empty picture can never be encoded: the clipboard is not taken for it.
    if (options.copyToClipboard && !capture.image.isNull())
        m_pasteboard.copyPendingImage(pipeline.pngData());
    const QFuture<DeliveryPipeline::Picture> processing = pipeline.picture();
    const DeliveryPipeline::Picture picture = co_await processing;
    if (picture.processingError) {
        m_log.error(QStringLiteral("Processing failed, keeping the original: ") + AppLog::describe(*picture.processingError),
                    kestrin::ReportPolicy::always);
    }
    // Leaves before any record, file or sound is made, so a failed encoding has no trace in the
    // history.
    if (picture.png.isEmpty())
        co_return CaptureError::encodingFailed();

    const CaptureRecord record = newRecord(capture, picture);
    CaptureItem item{record, QUrl(), capture.displayID, capture.sourceRect};
    // The job runs on another thread and so owns copies of the PNG and the record; only the store
    // is shared by reference. attempt() turns what the store throws into a value, which is looked
    // at after the co_await.
    QFuture<CaptureResult<QUrl>> storing = m_deliveryThreads.run([&store = m_store, png = picture.png, record] {
        return Background::attempt([&] { return store.saveToHistory(png, record); });
    });
    // The user's file does not wait for the history copy: both are written side by side.
    std::optional<QCoro::Task<CaptureResult<QUrl>>> userFile;
    // A QCoro task starts running when it is called, so the user's file is under way before the
    // history write is awaited. It refers to the local pipeline, so it must be awaited before this
    // function returns.
    if (options.saveToFile)
        userFile.emplace(writeDelivered(pipeline, picture, item));
    const CaptureResult<QUrl> stored = co_await storing;
    if (options.playSound)
        m_sound.play(options.shutterSound);

    // The user's file and the clipboard do not depend on the history copy.
    if (stored)
        item.historyURL = stored.value();
    Delivery delivery{item, std::nullopt, std::nullopt, std::nullopt};
    if (!stored)
        delivery.historyError = stored.error();
    if (userFile) {
        const CaptureResult<QUrl> written = co_await *userFile;
        if (written) {
            // The file is written by now, but an error from savedAs() is still reported as
            // saveError, and the item then stays as it was.
            auto recording = savedAs(delivery.item, written.value());
            const CaptureResult<CaptureItem> saved = co_await recording;
            if (saved)
                delivery.item = saved.value();
            else
                delivery.saveError = saved.error();
        } else {
            delivery.saveError = written.error();
        }
    }
    delivery.thumbnail = co_await DeliveryPipeline::thumbnail(picture);
    m_recentPicture.keep(record.id, picture.image);
    // Only a capture that reached the history becomes the last item, and it is set before the
    // signal so that listeners already find the new one.
    if (stored) {
        m_lastItem = delivery.item;
        emit historyDidChange();
    }
    const AppLog perf{LogCategory::perf};
    perf.info(timingLine(record, clock.elapsed()));
    // Told once per library: each delivery asks again until there is a raise to report.
    if (!m_toldDeliveryPriority) {
        if (const std::optional<PriorityRaise> raise = m_deliveryThreads.firstRaise()) {
            m_toldDeliveryPriority = true;
            perf.info(QStringLiteral("Delivery threads: ") + raise->describe());
        }
    }
    co_return delivery;
}

// The picture and the item are taken by value, because the coroutine goes on while deliver()
// changes its own item. This copy therefore has no history URL.
QCoro::Task<CaptureResult<QUrl>> CaptureLibrary::writeDelivered(const DeliveryPipeline& pipeline,
                                                                 DeliveryPipeline::Picture picture, CaptureItem item)
{
    auto encoding = pipeline.userFormatData(std::move(picture));
    const CaptureResult<QByteArray> bytes = co_await encoding;
    if (!bytes)
        co_return bytes.error();
    auto writing = writeToFolder(item, encodedWriter(item, bytes.value()));
    co_return co_await writing;
}

} // namespace tarnwick
