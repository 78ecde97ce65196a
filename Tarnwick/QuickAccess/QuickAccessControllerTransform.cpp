// Quick changes of a card's picture and the GIF export of a recording card.
#include "Tarnwick/QuickAccess/QuickAccessController.h"
#include "Tarnwick/QuickAccess/QuickAccessText.h"

#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/EditorModel/Rendering/PictureTransform.h"
#include "Tarnwick/Platform/System/OwnSoundGate.h"
#include "Tarnwick/QuickAccess/CardLibrary.h"
#include "Tarnwick/SharedUI/Feedback.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QApplication>
#include <QFileInfo>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace tarnwick {

namespace {

// What the worker thread hands back in one piece: the changed picture with its edit data, and the
// small picture for the card.
struct Transformed {
    PictureTransform::Result change;
    QImage thumbnail;
};

// The marks of the edit data go along with the picture.
std::optional<Transformed> transformed(const QImage& image, const std::optional<QByteArray>& edits,
                                       QuickAccessController::Transform kind, double scale)
{
    // A scale of 2 passes a factor of 0.5. The lower bound of 1 keeps a scale of 1 or less at
    // factor 1, so the picture is never enlarged and a zero scale never divides.
    std::optional<PictureTransform::Result> changed = kind == QuickAccessController::Transform::scaleTo1x
        ? PictureTransform::scaled(image, edits, scale, 1 / std::max(scale, 1.0))
        : PictureTransform::mirrored(image, edits, scale);
    if (!changed)
        return std::nullopt;
    // A missing thumbnail does not fail the change. It becomes a null image, for which the card
    // draws only its background.
    const std::optional<QImage> thumbnail
        = ImageProcessing::thumbnail(changed->picture, QuickAccessController::thumbnailPixels);
    return Transformed{std::move(*changed), thumbnail.value_or(QImage())};
}

// Edits that no longer stand apart from the picture, or were set aside, are not lost in silence.
void tellWhatDidNotFollow(const PictureTransform::Result& change)
{
    const QString symbol = QStringLiteral("info.circle.fill");
    // Edits set aside matter more than edits drawn in, so when both happened only the first is
    // told.
    if (change.editsLeftBehind) {
        kestrin::Toast::show(quickAccessText("Some edits could not follow the change"),
                             quickAccessText("They were set aside. Redactions that could be read stay in the picture."),
                             symbol, SymbolIcon::icon(symbol, Qt::black));
    } else if (change.pixelEditsDrawnIn) {
        kestrin::Toast::show(quickAccessText("The pixel edits are now part of the picture"), {}, symbol,
                             SymbolIcon::icon(symbol, Qt::black));
    }
}

} // namespace

void QuickAccessController::transform(const QUuid& id, Transform kind)
{
    if (!card(id))
        return;
    // One at a time: each works on what the one before stored, so two flips give two flips
    // and a flip after scaling keeps the new scale.
    QList<Transform>& pending = m_pendingTransforms[id];
    // The running transform stays in the list until it is done. A size of 1 after appending
    // therefore means that nothing runs yet; at 2 or more the loop already under way will reach
    // the new entry.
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
    // Looked up with value(), which adds no empty entry for an id that has none. The controller is
    // checked first, as it may have gone during the last wait.
    while (self && card && !self->m_pendingTransforms.value(id).isEmpty()) {
        const Transform kind = self->m_pendingTransforms[id].first();
        // Read anew in each round, because replace() below gives the card the stored item. For a
        // card at scale 2 with scaleTo1x and a mirror waiting, the first round stores scale 1 and
        // the second starts from that.
        const CaptureItem item = card->item();
        const double newScale = kind == Transform::scaleTo1x ? 1 : item.record.scale;
        auto loading = library.loadImage(item);
        const std::optional<QImage> picture = co_await loading;
        auto reading = library.loadProject(item);
        const CaptureResult<std::optional<QByteArray>> edits = co_await reading;
        std::optional<Transformed> result;
        // A project that loads but holds no edit data passes this test, and the picture is changed
        // without marks. Only a failed read stops it.
        if (picture && edits) {
            const QImage source = *picture;
            const std::optional<QByteArray> marks = edits.value();
            const double scale = item.record.scale;
            // The pixel work runs on a pool thread so the interface stays responsive. The lambda
            // captures copies and touches neither the card nor the controller.
            QFuture<std::optional<Transformed>> work =
                QtConcurrent::run([source, marks, kind, scale] { return transformed(source, marks, kind, scale); });
            result = co_await work;
        }
        if (picture && !edits) {
            // Without its edit data a redaction could not follow: the picture stays as it was.
            Feedback::failed(QStringLiteral("Transform"), edits.error(), log,
                             quickAccessText("Could not change the screenshot"));
        } else if (!result) {
            // Reached when the picture could not be loaded or the transform gave no result;
            // neither carries an error to show.
            beep();
        } else {
            // Stored first, shown afterwards: if storing fails, the card still shows the picture
            // the library has.
            auto storing = library.replaceImage(item, result->change.picture, newScale, result->change.projectData);
            const CaptureResult<CaptureItem> stored = co_await storing;
            if (!stored) {
                Feedback::failed(QStringLiteral("Transform"), stored.error(), log,
                                 quickAccessText("Could not change the screenshot"));
            } else {
                tellWhatDidNotFollow(result->change);
                card->replace(stored.value(), result->thumbnail);
                // For an unsaved item replace() has just cleared the share file, which held the
                // old picture. If no new one can be made it stays empty, and open() makes one when
                // needed.
                if (!stored->isSaved()) {
                    auto sharing = library.shareableFile(stored.value());
                    const CaptureResult<QUrl> file = co_await sharing;
                    card->setShareFile(file ? std::optional<QUrl>(file.value()) : std::nullopt);
                }
            }
        }
        // The waits above may have outlived the controller, so this comes before its list is
        // touched.
        if (!self)
            co_return;
        QList<Transform>& pending = self->m_pendingTransforms[id];
        // Removed after a failure too, or the loop would repeat the same transform forever and
        // block those behind it.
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
    // Copied before the dialog, so name and export belong to the same item even if the card
    // changes while the user chooses.
    const CaptureItem item = card->item();
    CardLibrary& library = m_library;
    const AppLog log = m_log;
    // Only the last suffix is replaced: "a.b.mp4" becomes "a.b.gif".
    const QString name = QFileInfo(library.suggestedFileName(item)).completeBaseName() + QStringLiteral(".gif");
    auto choosing = m_desktop.saveLocation(name, library.saveFolder(), {QStringLiteral("image/gif")});
    const std::optional<QUrl> file = co_await choosing;
    if (!file)
        co_return;
    // Shown only once a place is chosen, so a cancelled dialog leaves no notice behind.
    kestrin::Toast::show(quickAccessText("Making the GIF…"), {}, QStringLiteral("hourglass"));
    auto exporting = library.exportGIF(item, *file);
    const MaybeError failure = co_await exporting;
    if (failure)
        Feedback::failed(QStringLiteral("GIF"), *failure, log, quickAccessText("Could not make the GIF"));
    else
        kestrin::Toast::show(quickAccessText("GIF saved"), {}, QStringLiteral("checkmark.circle.fill"));
}

} // namespace tarnwick
