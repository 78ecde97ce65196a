/*
 * Carries out what the user asks of a past capture, passing the work to the library and the
 * desktop and telling the outcome in a toast or through Feedback. The longer actions are
 * coroutines: they copy what they need from the object into locals, wait for the library or a file
 * dialog, and then go on or stop at the first failure. Opening in the editor is handed to the
 * perform callback instead, both for captures that are not recordings and for recordings that no
 * application could play.
 */
#include "Tarnwick/History/HistoryActions.h"

#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/History/HistoryLibrary.h"
#include "Tarnwick/History/HistoryText.h"
#include "Tarnwick/QuickAccess/CardDesktop.h"
#include "Tarnwick/SharedUI/Feedback.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace tarnwick {

namespace {

void toast(const QString& title, const QString& symbol)
{
    kestrin::Toast::show(title, QString(), symbol, SymbolIcon::icon(symbol, Qt::white));
}

// Shared by the toasts for a finished copy and a finished GIF.
const QString doneSymbol = QStringLiteral("checkmark.circle.fill");

// Not played: says so on the window in front, which offers the video editor instead.
void offerVideoEditor(const CaptureItem& item, const HistoryActions::Perform& perform)
{
    // Made on the heap because the notice outlives this function; it deletes itself when closed.
    auto* notice = new QMessageBox(QMessageBox::Warning, historyText("Could not play the recording"),
                                   historyText("Could not play the recording"), QMessageBox::NoButton,
                                   QApplication::activeWindow());
    notice->setObjectName(QStringLiteral("historyPlayFailed"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setInformativeText(historyText("No application on this computer plays this kind of video. You can open "
                                           "it in the video editor instead."));
    QPushButton* edit = notice->addButton(historyText("Edit Video"), QMessageBox::AcceptRole);
    notice->addButton(historyText("OK"), QMessageBox::RejectRole);
    notice->setDefaultButton(edit);
    // The item and the callback are captured by value, since the answer comes after this function
    // has returned. The notice is also the connection's context, so the connection ends with it.
    QObject::connect(notice, &QMessageBox::buttonClicked, notice, [edit, item, perform](QAbstractButton* button) {
        if (button == edit)
            perform(AppAction::editor(EditorCommand::open(item)));
    });
    // Returns at once, unlike exec(), so no nested event loop runs inside the calling coroutine.
    notice->open();
}

} // namespace

// The library and the desktop are held by reference and must outlive this object and its waiting
// tasks. The callback must not be empty: calling an empty std::function throws.
HistoryActions::HistoryActions(HistoryLibrary& library, CardDesktop& desktop, Perform perform)
    : m_library(library), m_desktop(desktop), m_perform(std::move(perform))
{
}

void HistoryActions::open(const CaptureItem& item) const
{
    if (item.isRecording()) {
        // The returned task is dropped on purpose: a QCoro task runs on to its end without its
        // handle.
        play(item);
        return;
    }
    m_perform(AppAction::editor(EditorCommand::open(item)));
}

QCoro::Task<> HistoryActions::play(CaptureItem item) const
{
    // Taken from the object before the first wait, so that nothing after it reads a member. The
    // item is a by-value parameter for the same reason: it lives in the coroutine's frame.
    CardDesktop& desktop = m_desktop;
    const AppLog log = m_log;
    const Perform perform = m_perform;
    auto sharing = m_library.shareableFile(item);
    const CaptureResult<QUrl> file = co_await sharing;
    if (!file) {
        Feedback::failed(QStringLiteral("History play"), file.error(), log);
        co_return;
    }
    if (const std::optional<kestrin::PlatformError> failure = desktop.open(file.value())) {
        // Not a fault of ours: the computer has no player for the file.
        log.error(QStringLiteral("History play failed: ") + AppLog::describe(*failure), kestrin::ReportPolicy::never);
        offerVideoEditor(item, perform);
    }
}

QCoro::Task<> HistoryActions::exportGIF(CaptureItem item) const
{
    HistoryLibrary& library = m_library;
    const AppLog log = m_log;
    // Only the last suffix is replaced: "clip.v2.mp4" becomes "clip.v2.gif". The name is worked
    // out here because the item is moved away below.
    const QString name = QFileInfo(library.suggestedFileName(item)).completeBaseName() + QStringLiteral(".gif");
    auto asking = m_desktop.saveLocation(name, library.saveFolder(), {QStringLiteral("image/gif")});
    const std::optional<QUrl> location = co_await asking;
    // No location means that the dialog gave no answer, so the action ends without a message.
    if (!location)
        co_return;
    // Shown before the export starts, so the user sees that work is under way during the wait.
    toast(historyText("Making the GIF…"), QStringLiteral("hourglass"));
    auto exporting = library.exportGIF(std::move(item), *location);
    const MaybeError failure = co_await exporting;
    if (failure) {
        Feedback::failed(QStringLiteral("History GIF"), *failure, log, historyText("Could not make the GIF"));
        co_return;
    }
    toast(historyText("GIF saved"), doneSymbol);
}

QCoro::Task<> HistoryActions::copy(CaptureItem item) const
{
    const AppLog log = m_log;
    auto copying = m_library.copy(std::move(item));
    const MaybeError failure = co_await copying;
    if (failure) {
        Feedback::failed(QStringLiteral("History copy"), *failure, log);
        co_return;
    }
    toast(historyText("Copied"), doneSymbol);
}

QCoro::Task<> HistoryActions::showInFolder(CaptureItem item) const
{
    CardDesktop& desktop = m_desktop;
    const AppLog log = m_log;
    // A stored address does not prove that the file is still there, so the disk is asked before
    // revealing it.
    if (const std::optional<QUrl> saved = item.savedURL(); saved && QFileInfo::exists(saved->toLocalFile())) {
        desktop.reveal(*saved);
        co_return;
    }
    // The saved copy is gone (or there never was one): a new one is saved and shown.
    auto saving = m_library.save(std::move(item));
    const CaptureResult<CaptureItem> result = co_await saving;
    if (!result) {
        Feedback::failed(QStringLiteral("History save"), result.error(), log, historyText("Could not save the screenshot"));
        co_return;
    }
    // The address comes from the returned item, because the one passed in was moved away and knew
    // nothing of the new copy.
    if (const std::optional<QUrl> saved = result->savedURL())
        desktop.reveal(*saved);
}

QCoro::Task<> HistoryActions::saveAs(CaptureItem item) const
{
    HistoryLibrary& library = m_library;
    const AppLog log = m_log;
    // The suggested name is read while the item is still whole; it is moved into the save
    // afterwards.
    auto asking = m_desktop.saveLocation(library.suggestedFileName(item), library.saveFolder(), {});
    const std::optional<QUrl> location = co_await asking;
    if (!location)
        co_return;
    auto saving = library.save(std::move(item), *location);
    const CaptureResult<CaptureItem> result = co_await saving;
    if (!result)
        Feedback::failed(QStringLiteral("History save as"), result.error(), log, historyText("Could not save the screenshot"));
}

QCoro::Task<> HistoryActions::remove(QList<CaptureItem> items) const
{
    HistoryLibrary& library = m_library;
    const AppLog log = m_log;
    // The references into the list stay valid across the waits because the list itself was passed
    // by value and lives in the coroutine's frame. Each removal is finished before the next
    // begins.
    for (const CaptureItem& item : items) {
        auto removing = library.removeFromHistory(item);
        const MaybeError failure = co_await removing;
        if (failure) {
            Feedback::failed(QStringLiteral("History remove"), *failure, log,
                             historyText("Could not move the screenshot to the Trash"));
            co_return;
        }
    }
}

} // namespace tarnwick
