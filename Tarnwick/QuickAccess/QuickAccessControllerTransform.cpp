// Quick changes of a card's picture and the GIF export of a recording card.
#include "Tarnwick/QuickAccess/QuickAccessController.h"

#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/QuickAccess/CardLibrary.h"
#include "Tarnwick/SharedUI/Feedback.h"
#include "KestrinKit/KestrinSystem/Toast.h"

#include <QApplication>
#include <QFileInfo>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace tarnwick {

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("Tarnwick_QuickAccess", text);
}

struct Transformed {
    QImage image;
    QImage thumbnail;
};

std::optional<Transformed> transformed(const QImage& image, QuickAccessController::Transform kind, double scale)
{
    const std::optional<QImage> changed = kind == QuickAccessController::Transform::scaleTo1x
        ? ImageProcessing::scale(image, 1 / std::max(scale, 1.0))
        : ImageProcessing::flippedHorizontally(image);
    if (!changed)
        return std::nullopt;
    const std::optional<QImage> thumbnail = ImageProcessing::thumbnail(*changed, QuickAccessController::thumbnailPixels);
    return Transformed{*changed, thumbnail.value_or(QImage())};
}

} // namespace

void QuickAccessController::transform(const QUuid& id, Transform kind)
{
    if (!card(id))
        return;
    // One at a time: each works on what the one before stored, so two flips give two flips
    // and a flip after scaling keeps the new scale.
    QList<Transform>& pending = m_pendingTransforms[id];
    pending.append(kind);
    if (pending.size() == 1)
        runTransforms(id);
}

QCoro::Task<> QuickAccessController::runTransforms(QUuid id)
{
    QPointer<QuickAccessController> self(this);
    std::shared_ptr<QuickAccessCard> card = this->card(id);
    CardLibrary& library = m_library;
    const AppLog log = m_log;
    while (self && card && !self->m_pendingTransforms.value(id).isEmpty()) {
        const Transform kind = self->m_pendingTransforms[id].first();
        const CaptureItem item = card->item();
        const double newScale = kind == Transform::scaleTo1x ? 1 : item.record.scale;
        auto loading = library.loadImage(item);
        const std::optional<QImage> picture = co_await loading;
        std::optional<Transformed> result;
        if (picture) {
            const QImage source = *picture;
            const double scale = item.record.scale;
            QFuture<std::optional<Transformed>> work =
                QtConcurrent::run([source, kind, scale] { return transformed(source, kind, scale); });
            result = co_await work;
        }
        if (!result) {
            QApplication::beep();
        } else {
            auto storing = library.replaceImage(item, result->image, newScale);
            const CaptureResult<CaptureItem> stored = co_await storing;
            if (!stored) {
                Feedback::failed(QStringLiteral("Transform"), stored.error(), log,
                                 localized("Could not change the screenshot"));
            } else {
                card->replace(stored.value(), result->thumbnail);
                if (!stored->isSaved()) {
                    auto sharing = library.shareableFile(stored.value());
                    const CaptureResult<QUrl> file = co_await sharing;
                    card->setShareFile(file ? std::optional<QUrl>(file.value()) : std::nullopt);
                }
            }
        }
        if (!self)
            co_return;
        QList<Transform>& pending = self->m_pendingTransforms[id];
        pending.removeFirst();
        if (pending.isEmpty())
            self->m_pendingTransforms.remove(id);
    }
}

QCoro::Task<> QuickAccessController::exportGIF(QUuid id)
{
    const auto card = this->card(id);
    if (!card || !card->item().isRecording())
        co_return;
    const CaptureItem item = card->item();
    CardLibrary& library = m_library;
    const AppLog log = m_log;
    const QString name = QFileInfo(library.suggestedFileName(item)).completeBaseName() + QStringLiteral(".gif");
    auto choosing = m_desktop.saveLocation(name, library.saveFolder(), {QStringLiteral("image/gif")});
    const std::optional<QUrl> file = co_await choosing;
    if (!file)
        co_return;
    kestrin::Toast::show(localized("Making the GIF…"), {}, QStringLiteral("hourglass"));
    auto exporting = library.exportGIF(item, *file);
    const MaybeError failure = co_await exporting;
    if (failure)
        Feedback::failed(QStringLiteral("GIF"), *failure, log, localized("Could not make the GIF"));
    else
        kestrin::Toast::show(localized("GIF saved"), {}, QStringLiteral("checkmark.circle.fill"));
}

} // namespace tarnwick
