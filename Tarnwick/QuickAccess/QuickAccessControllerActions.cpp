// The actions of one card: buttons, gestures and its menu.
#include "Tarnwick/QuickAccess/QuickAccessController.h"
#include "Tarnwick/QuickAccess/QuickAccessText.h"

#include "Tarnwick/QuickAccess/CardLibrary.h"
#include "Tarnwick/QuickAccess/CardMenu.h"
#include "Tarnwick/SharedUI/Feedback.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tarnwick {

// Without an m_perform the action is dropped with no message, although edit() and pin() have
// closed the card by then.
void QuickAccessController::handOver(const AppAction& action) const
{
    if (m_perform)
        m_perform(action);
}

// The id comes by value because a coroutine can outlive its caller's argument once it suspends; a
// reference could dangle after the first co_await. The same holds for saveAs(), trash() and
// open().
QCoro::Task<> QuickAccessController::copy(QUuid id, bool keepOpen)
{
    const auto card = this->card(id);
    if (!card)
        co_return;
    // The controller may be destroyed while the copy is under way, so the code after the wait uses
    // the guarded pointer and a log taken beforehand instead of reading members through this.
    QPointer<QuickAccessController> self(this);
    const AppLog log = m_log;
    auto copying = m_library.copy(card->item());
    const MaybeError failure = co_await copying;
    if (failure) {
        Feedback::failed(QStringLiteral("Copy"), *failure, log, quickAccessText("Could not copy the screenshot"));
        co_return;
    }
    // A failed copy has returned above, so its card stays up and the user can try again.
    if (!keepOpen && self)
        self->close(id);
}

void QuickAccessController::saveOrReveal(const QUuid& id)
{
    const auto card = this->card(id);
    if (!card)
        return;
    // The saved file decides what the one button does: a card without it goes to save(), a card
    // with it is only shown in its folder.
    const auto saved = card->item().savedURL();
    if (!saved) {
        save(id);
        return;
    }
    if (const auto failure = m_desktop.reveal(*saved)) {
        // For /home/me/Shots/a.png the message names /home/me/Shots, so the user can find the file
        // by hand.
        const QString folder = QFileInfo(saved->toLocalFile()).path();
        Feedback::failed(QStringLiteral("Show in Folder"), *failure, m_log,
                         quickAccessText("Could not show the screenshot in its folder"),
                         quickAccessText("No file manager answered. The file is in %1.").arg(folder));
    }
}

QCoro::Task<> QuickAccessController::saveAs(QUuid id)
{
    const auto card = this->card(id);
    if (!card)
        co_return;
    const AppLog log = m_log;
    // Taken before the dialog opens, so no member is read through this after the wait. The library
    // itself must outlive the dialog and the export.
    CardLibrary& library = m_library;
    auto choosing = m_desktop.saveLocation(library.suggestedFileName(card->item()), library.saveFolder(), {});
    const std::optional<QUrl> file = co_await choosing;
    // No chosen file ends the action without a message and leaves the card as it is.
    if (!file)
        co_return;
    // The item is read only now, so a transform that finished while the dialog was open is part of
    // the export. The shared pointer keeps the card alive even if it left the stack meanwhile.
    auto exporting = library.exportTo(card->item(), *file);
    const MaybeError failure = co_await exporting;
    if (failure)
        Feedback::failed(QStringLiteral("Save As"), *failure, log, quickAccessText("Could not save the screenshot"));
}

QCoro::Task<> QuickAccessController::trash(QUuid id)
{
    const auto card = this->card(id);
    if (!card)
        co_return;
    QPointer<QuickAccessController> self(this);
    const AppLog log = m_log;
    auto trashing = m_library.trash(card->item());
    const MaybeError failure = co_await trashing;
    if (failure) {
        Feedback::failed(QStringLiteral("Trash"), *failure, log,
                         quickAccessText("Could not move the screenshot to the Trash"));
        co_return;
    }
    if (!self)
        co_return;
    // Gone from the history: never restorable.
    self->m_cards.erase(id);
    self->m_closed.remove(id);
    self->m_stack.discard(id);
    // The local pointer still holds the card after its map entry is gone, so it can fade out. With
    // no direction given it fades where it stands.
    card->dismiss(std::nullopt);
    self->relayout(self->layout());
}

void QuickAccessController::edit(const QUuid& id)
{
    const auto card = this->card(id);
    // When editing is refused the card stays open, since nothing would take its item over.
    if (!card || !canEdit(id))
        return;
    const CaptureItem item = card->item();
    close(id);
    handOver(AppAction::editor(EditorCommand::open(item)));
}

bool QuickAccessController::canEdit(const QUuid& id) const
{
    // Without a card: whether the application has an editor at all.
    const auto card = this->card(id);
    if (card && !isInHistory(id))
        return false;
    // With no card an empty item stands in, which turns the question into a general one. Without
    // m_canPerform the answer is yes.
    const CaptureItem item = card ? card->item() : CaptureItem{};
    return !m_canPerform || m_canPerform(AppAction::editor(EditorCommand::open(item)));
}

void QuickAccessController::pin(const QUuid& id)
{
    const auto card = this->card(id);
    if (!card)
        return;
    const CaptureItem item = card->item();
    close(id);
    handOver(AppAction::pin(PinCommand::pin(item)));
}

void QuickAccessController::recognizeText(const QUuid& id)
{
    if (const auto card = this->card(id))
        handOver(AppAction::recognizeText(card->item()));
}

void QuickAccessController::hoverChanged(const QUuid& id, bool isHovered)
{
    const auto card = this->card(id);
    if (!card)
        return;
    // Resting on the card stops the countdown and leaving starts it again at full length. While
    // the menu is open, leaving does not start it; holdOpen() does that once the menu hides.
    if (isHovered)
        card->cancelClose();
    else if (!card->isMenuOpen())
        card->scheduleClose();
}

std::optional<QUrl> QuickAccessController::dragFile(const QUuid& id) const
{
    const auto card = this->card(id);
    if (!card)
        return std::nullopt;
    // The user's own file comes before the shareable one. With neither, the result is empty at
    // once, because a drag cannot wait for a file to be written; open() makes one instead.
    if (const auto saved = card->item().savedURL())
        return saved;
    return card->shareFile();
}

QCoro::Task<> QuickAccessController::open(QUuid id, std::optional<CardDesktop::Application> application)
{
    const auto card = this->card(id);
    if (!card)
        co_return;
    QPointer<QuickAccessController> self(this);
    const AppLog log = m_log;
    CardDesktop& desktop = m_desktop;
    std::optional<QUrl> file = dragFile(id);
    if (!file) {
        auto making = m_library.shareableFile(card->item());
        const CaptureResult<QUrl> made = co_await making;
        if (!made) {
            Feedback::failed(QStringLiteral("Open"), made.error(), log, quickAccessText("Could not open the screenshot"));
            co_return;
        }
        file = made.value();
    }
    // Without a chosen application the desktop answers at once; with one the answer is awaited.
    // Either failure returns before the close below, so the card stays up.
    if (!application) {
        if (const std::optional<kestrin::PlatformError> failure = desktop.open(*file)) {
            Feedback::failed(QStringLiteral("Open"), *failure, log, quickAccessText("Could not open the screenshot"));
            co_return;
        }
    } else {
        auto opening = desktop.open(*file, *application);
        const std::optional<kestrin::PlatformError> failure = co_await opening;
        if (failure) {
            Feedback::failed(QStringLiteral("Open"), *failure, log, quickAccessText("Could not open the screenshot"));
            co_return;
        }
    }
    if (self)
        self->close(id);
}

std::unique_ptr<QMenu> QuickAccessController::menu(const QUuid& id)
{
    // The caller owns the menu and has to show it: the card is held open from here until the menu
    // hides, so a menu that is never shown would keep the countdown stopped.
    std::unique_ptr<QMenu> built = CardMenu::make(id, *this);
    if (const auto card = this->card(id))
        card->holdOpen(*built);
    return built;
}

bool QuickAccessController::isRecording(const QUuid& id) const
{
    const auto card = this->card(id);
    return card && card->item().isRecording();
}

bool QuickAccessController::isSaved(const QUuid& id) const
{
    const auto card = this->card(id);
    return card && card->item().isSaved();
}

bool QuickAccessController::isInHistory(const QUuid& id) const
{
    // An unknown id counts as not in the history, just as isRecording() and isSaved() answer false
    // for it.
    const auto card = this->card(id);
    return card && !card->item().historyURL.isEmpty();
}

} // namespace tarnwick
