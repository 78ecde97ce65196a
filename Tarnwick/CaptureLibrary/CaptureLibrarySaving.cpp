// File names, the user save and record updates.

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

#include "Tarnwick/CaptureLibrary/CaptureNaming.h"
#include "Tarnwick/Core/Text/FileNameTemplate.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cmath>

namespace tarnwick {

namespace {

// The history picture, read through the store (a regular file of a sane size, never through
// a link); nothing when it cannot be read or decoded.
std::optional<QImage> historyPicture(const CaptureStoring& store, const QUrl& historyURL)
{
    QByteArray bytes;
    try {
        bytes = store.loadPicture(historyURL);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    auto decoded = ImageDecoder::decode(bytes);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded->image);
}

double encodingScale(double scale)
{
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

} // namespace

QString CaptureLibrary::baseName(const CaptureItem& item) const
{
    return CaptureNaming::baseName(item, m_settings.screenshot(), QTimeZone::systemTimeZone());
}

QString CaptureLibrary::suffix(const CaptureItem& item) const
{
    return CaptureNaming::suffix(item, m_settings.screenshot());
}

QString CaptureLibrary::suggestedFileName(const CaptureItem& item) const
{
    return CaptureNaming::suggestedFileName(item, m_settings.screenshot(), QTimeZone::systemTimeZone());
}

QString CaptureLibrary::saveFolder() const
{
    return m_settings.saveFolder();
}

QCoro::Task<CaptureResult<CaptureItem>> CaptureLibrary::save(CaptureItem item, QByteArray encoded)
{
    co_return co_await saveToFolder(item, encodedWriter(item, std::move(encoded)));
}

CaptureLibrary::Writer CaptureLibrary::encodedWriter(const CaptureItem& item, QByteArray encoded) const
{
    const QString suffix = this->suffix(item);
    const QString ext = fileExtension(m_settings.screenshot().format);
    return [encoded = std::move(encoded), suffix, ext](const CaptureStoring& store, const QString& base,
                                                       const QUrl& folder) {
        return store.exportData(encoded, base, suffix, ext, folder);
    };
}

QCoro::Task<CaptureResult<CaptureItem>> CaptureLibrary::saveToFolder(CaptureItem item, Writer write)
{
    auto writing = writeToFolder(item, std::move(write));
    const CaptureResult<QUrl> written = co_await writing;
    if (!written)
        co_return written.error();
    auto recording = savedAs(item, written.value());
    co_return co_await recording;
}

// The name and the counter are settled together before anything waits, so two saves started
// one after the other never get the same number. A save that fails has used up its number.
QCoro::Task<CaptureResult<QUrl>> CaptureLibrary::writeToFolder(CaptureItem item, Writer write)
{
    const ScreenshotSettings& settings = m_settings.screenshot();
    const QString base = baseName(item);
    const QString folder = saveFolder();
    const bool chosen = settings.saveFolderPath && QDir::isAbsolutePath(*settings.saveFolderPath);
    if (FileNameTemplate::usesCounter(settings.fileNameTemplate))
        m_settings.changeScreenshot([](ScreenshotSettings& changed) { changed.fileCounter = changed.nextFileCounter(); });

    QFuture<CaptureResult<QUrl>> writing = m_deliveryThreads.run([&store = m_store, write, base, folder, chosen] {
        return Background::attempt([&] {
            // The default folder is made by the store; one the user chose must be there.
            if (chosen && !QFileInfo(folder).isDir())
                throw CaptureError::saveFolderMissing();
            return write(store, base, QUrl::fromLocalFile(folder));
        });
    });
    co_return co_await writing;
}

QCoro::Task<CaptureResult<CaptureItem>> CaptureLibrary::savedAs(CaptureItem item, QUrl file)
{
    CaptureItem updated = item;
    updated.setSavedURL(file);
    co_await recordChanged(updated);
    m_log.info(QStringLiteral("Saved a .") + QFileInfo(file.toLocalFile()).suffix() + QStringLiteral(" file"));
    co_return updated;
}

QCoro::Task<CaptureResult<QByteArray>> CaptureLibrary::encodeUserFile(CaptureItem item, std::optional<ImageFormat> format)
{
    ScreenshotSettings options = m_settings.screenshot();
    options.format = format.value_or(options.format);
    const double scale = encodingScale(item.record.scale);
    QFuture<CaptureResult<QByteArray>> encoding
        = QtConcurrent::run([&store = m_store, url = item.historyURL, options, scale]() -> CaptureResult<QByteArray> {
              const std::optional<QImage> picture = historyPicture(store, url);
              if (!picture)
                  return CaptureError::encodingFailed();
              auto bytes = ImageEncoder::encode(*picture, options.format, options.quality, scale);
              if (!bytes)
                  return CaptureError::encodingFailed();
              return std::move(*bytes);
          });
    co_return co_await encoding;
}

QCoro::Task<> CaptureLibrary::recordChanged(CaptureItem item)
{
    // A capture the history could not take has no record to keep.
    if (item.historyURL.isEmpty())
        co_return;
    // Into the capture's own folder, wherever it is: the history URL names it.
    QFuture<MaybeError> updating = m_deliveryThreads.run([&store = m_store, item] {
        return Background::attempt([&] { store.updateRecord(item.record, item.historyURL); });
    });
    const MaybeError failed = co_await updating;
    if (failed) {
        m_log.error(QStringLiteral("Updating the record failed: ") + AppLog::describe(*failed),
                    kestrin::ReportPolicy::always);
    }
    if (m_lastItem && m_lastItem->id() == item.id())
        m_lastItem = item;
    emit historyDidChange();
}

} // namespace tarnwick
