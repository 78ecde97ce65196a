/*
 * Keeps three records in step: m_stack holds the order of open and recently closed ids, m_cards
 * the live cards, and m_closed what is needed to rebuild a closed one. show() adds to the first
 * two and close() moves a card to the third, whether a timer, an eviction, a screen change or a
 * command caused it; restoreLast() feeds a closed entry back into show(). layout() computes
 * positions afresh from settings and screen, and relayout() moves the cards. The coroutines must
 * not touch the controller after a wait unless they check that it still exists.
 */
#include "Tarnwick/QuickAccess/QuickAccessController.h"

#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/QuickAccess/CardBridge.h"
#include "Tarnwick/QuickAccess/CardLibrary.h"
#include "Tarnwick/QuickAccess/QuickAccessText.h"
#include "Tarnwick/SharedUI/Feedback.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <QCoro/QCoroFuture>

namespace tarnwick {

QuickAccessController::QuickAccessController(CardLibrary& library, CardDesktop& desktop,
                                             const SettingsStore& settings, CardFactory makeCard,
                                             VisibleFrame visibleFrame, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_desktop(desktop)
    , m_settings(settings)
    , m_makeCard(std::move(makeCard))
    , m_visibleFrame(std::move(visibleFrame))
{
    connectScreens();
}

QuickAccessController::~QuickAccessController() = default;

// Without a QGuiApplication there are no screens to follow and nothing is connected. Passing this
// as context ends the connections with the controller.
void QuickAccessController::connectScreens()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, &QuickAccessController::screensChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(app, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        screensChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &QuickAccessController::screensChanged);
}

Size QuickAccessController::cardSize() const
{
    return m_settings.quickAccess().isLarge ? largeCardSize : normalCardSize;
}

qsizetype QuickAccessController::capacity() const
{
    return QuickAccessStack::capacity(cardSize().height, m_visibleFrame(m_displayID).height(), margin, spacing);
}

void QuickAccessController::show(const CaptureItem& item, const std::optional<QImage>& thumbnail)
{
    const QUuid id = item.id();
    // A second card for the same capture would leave the first one's window with no way
    // to close it.
    if (m_cards.contains(id))
        return;
    if (m_isHidden)
        setHidden(false);
    // Set before capacity() and layout(), which read it: the whole stack moves to the newest
    // capture's display.
    m_displayID = item.displayID;

    std::shared_ptr<QuickAccessCard> card = m_makeCard(item, thumbnail, cardSize());
    card->setBridge(std::make_shared<CardBridge>(this, id));
    m_cards.emplace(id, card);
    // Shown again from the history while remembered as closed: it is open now, not both.
    m_closed.remove(id);
    m_stack.discard(id);
    const QList<QUuid> evicted = m_stack.push(id, capacity());
    for (const QUuid& old : evicted)
        close(old);

    // Taken after the evictions, so the frames match the cards that remain. Index 0 is the new
    // card's; relayout() leaves it alone if its frame already matches.
    const QList<GlobalRect> frames = layout();
    if (!frames.isEmpty())
        card->present(frames.first(), m_settings.quickAccess().corner);
    relayout(frames);

    QPointer<QuickAccessController> self(this);
    // The guarded pointer covers a card that an unfinished action keeps alive beyond the
    // controller.
    card->setAutoClose(m_settings.quickAccess().autoCloseSeconds, [self, id] {
        if (self)
            self->close(id);
    });
    card->scheduleClose();
    askForShareFile(card);
}

// Runs on although show() drops the task. After the wait only the card is used, and the shared
// pointer keeps it alive even if it was closed or the controller has gone.
QCoro::Task<> QuickAccessController::askForShareFile(std::shared_ptr<QuickAccessCard> card)
{
    const CaptureItem item = card->item();
    auto request = m_library.shareableFile(item);
    const CaptureResult<QUrl> file = co_await request;
    // A file set meanwhile (by a save) stays.
    if (!card->shareFile())
        card->setShareFile(file ? std::optional<QUrl>(file.value()) : std::nullopt);
}

void QuickAccessController::close(const QUuid& id, std::optional<bool> slideLeft)
{
    const auto found = m_cards.find(id);
    if (found == m_cards.end())
        return;
    // Keeps the card alive after the erase, for the copy into m_closed and for dismiss().
    const std::shared_ptr<QuickAccessCard> card = found->second;
    m_cards.erase(found);
    m_stack.close(id);
    // m_stack.close() has to come first: the loop keeps only ids in recentlyClosed(), so older
    // entries and their thumbnails are dropped once the stack forgets them.
    m_closed.insert(id, Closed{card->item(), card->thumbnail()});
    for (auto it = m_closed.begin(); it != m_closed.end();) {
        if (m_stack.recentlyClosed().contains(it.key()))
            ++it;
        else
            it = m_closed.erase(it);
    }
    card->dismiss(slideLeft);
    relayout(layout());
}

QList<GlobalRect> QuickAccessController::layout() const
{
    // The stack's formulas are written with y up; any flip height works for a round trip.
    const CoordinateSpace space{0};
    const QuickAccessSettings settings = m_settings.quickAccess();
    const QList<CocoaRect> frames = QuickAccessStack::layout(
        m_stack.open().size(), cardSize(), space.toCocoa(m_visibleFrame(m_displayID)), settings.corner, margin, spacing);
    QList<GlobalRect> global;
    for (const CocoaRect& frame : frames)
        global.append(space.toGlobal(frame));
    return global;
}

void QuickAccessController::relayout(const QList<GlobalRect>& frames)
{
    const QList<QUuid>& open = m_stack.open();
    // open[i] belongs to frames[i]. With five cards and three frames, the last two cards stay
    // where they are. A card already in place is not animated.
    for (qsizetype i = 0; i < open.size() && i < frames.size(); ++i) {
        const auto found = m_cards.find(open[i]);
        if (found != m_cards.end() && !(found->second->frame() == frames[i]))
            found->second->animate(frames[i], 1);
    }
}

void QuickAccessController::setHidden(bool hidden)
{
    // Asking to hide an empty stack leaves the flag false, so the next toggle hides rather than
    // shows.
    m_isHidden = hidden && hasCards();
    for (const QUuid& id : m_stack.open()) {
        if (const auto found = m_cards.find(id); found != m_cards.end())
            found->second->setShown(!m_isHidden);
    }
}

void QuickAccessController::screensChanged()
{
    const QList<QUuid> overflowing = m_stack.overflowing(capacity());
    for (const QUuid& id : overflowing)
        close(id);
    // Needed even when nothing overflowed, since the usable area may have moved or changed size.
    relayout(layout());
}

std::shared_ptr<QuickAccessCard> QuickAccessController::card(const QUuid& id) const
{
    const auto found = m_cards.find(id);
    return found == m_cards.end() ? nullptr : found->second;
}

QCoro::Task<> QuickAccessController::save(QUuid id)
{
    std::shared_ptr<QuickAccessCard> card = this->card(id);
    if (!card || card->item().isSaved())
        co_return;
    // Copied, like the card pointer, because the controller may be destroyed during the wait;
    // nothing after it reads a member.
    const AppLog log = m_log;
    auto saving = m_library.save(card->item());
    const CaptureResult<CaptureItem> saved = co_await saving;
    if (!saved) {
        Feedback::failed(QStringLiteral("Save"), saved.error(), log, quickAccessText("Could not save the screenshot"));
        co_return;
    }
    card->update(saved.value());
}

void QuickAccessController::perform(const QuickAccessCommand& command)
{
    switch (command.kind()) {
    case QuickAccessCommand::Kind::show:
        // Spares decoding a picture for a card already open. show() checks again, since one can
        // open while the decode runs.
        if (!m_cards.contains(command.as<QuickAccessCommand::Show>()->item.id()))
            showStored(command.as<QuickAccessCommand::Show>()->item);
        break;
    case QuickAccessCommand::Kind::closeAll:
        closeAll();
        break;
    case QuickAccessCommand::Kind::saveAll:
        saveAll();
        break;
    case QuickAccessCommand::Kind::restoreLast:
        restoreLast();
        break;
    case QuickAccessCommand::Kind::toggleVisibility:
        setHidden(!m_isHidden);
        break;
    }
}

QCoro::Task<> QuickAccessController::showStored(CaptureItem item)
{
    QPointer<QuickAccessController> self(this);
    QFuture<std::optional<QImage>> loading = ImageDecoder::thumbnail(item.historyURL.toLocalFile(), thumbnailPixels);
    const std::optional<QImage> thumbnail = co_await loading;
    if (self)
        self->show(item, thumbnail);
}

void QuickAccessController::closeAll()
{
    // A copy, because close() changes the stack's own list during the loop.
    const QList<QUuid> open = m_stack.open();
    for (const QUuid& id : open)
        close(id);
}

void QuickAccessController::saveAll()
{
    const QList<QUuid> open = m_stack.open();
    for (const QUuid& id : open) {
        // Each save starts without waiting for the one before to finish, so one failure does not
        // hold up the others.
        if (const auto card = this->card(id); card && !card->item().isSaved())
            save(id);
    }
}

void QuickAccessController::restoreLast()
{
    const std::optional<QUuid> id = m_stack.popRecentlyClosed();
    if (!id)
        return;
    const auto found = m_closed.constFind(*id);
    if (found == m_closed.constEnd())
        return;
    // Copied out before the erase, which invalidates found. show() then builds a fresh card from
    // the kept thumbnail without decoding again.
    const Closed entry = *found;
    m_closed.erase(found);
    show(entry.item, entry.thumbnail);
}

} // namespace tarnwick
