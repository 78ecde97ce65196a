/*
 * Shows the outcome of an update check in windows that do not block: a message box for no news or
 * a failure, a dialog for an offer. Each goes through present(), which keeps at most one of them
 * open.
 */
#include "KestrinKit/KestrinUpdates/LiveUpdatePresenter.h"

#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "KestrinKit/KestrinUpdates/UpdateDialog.h"
#include "KestrinKit/KestrinUpdates/UpdatesText.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace kestrin {

LiveUpdatePresenter::LiveUpdatePresenter(std::function<void(const QString& path)> reveal)
    : m_reveal(std::move(reveal))
{
}

LiveUpdatePresenter::~LiveUpdatePresenter()
{
    delete m_window.data();
}

void LiveUpdatePresenter::present(QWidget* window)
{
    // The earlier window may have deleted itself on closing; m_window must be null by then, or
    // this would delete it twice.
    delete m_window.data();
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_window = window;
    AppWindows::show(window);
}

void LiveUpdatePresenter::showUpToDate(const QString& currentVersion)
{
    auto* box = new QMessageBox(QMessageBox::Information, updatesText("Software Update"),
                                updatesText("You're up to date!"), QMessageBox::Ok);
    box->setInformativeText(updatesText("Version %1 is the newest version available.").arg(currentVersion));
    box->setModal(false);
    present(box);
}

void LiveUpdatePresenter::showFailure(const UpdateError& error)
{
    auto* box = new QMessageBox(QMessageBox::Warning, updatesText("Software Update"),
                                updatesText("The check for updates failed."), QMessageBox::Ok);
    box->setInformativeText(error.message());
    box->setModal(false);
    present(box);
}

void LiveUpdatePresenter::offer(const UpdateOffer& offer, const QString& currentVersion, std::function<void()> finished)
{
    UpdateDialog::Actions actions;
    actions.install = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // The callback is copied, so the dialog's action does not need the presenter. Without one, the
    // folder is opened: /tmp/a/pkg opens /tmp/a.
    actions.reveal = [reveal = m_reveal](const QString& path) {
        if (reveal)
            reveal(path);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).path()));
    };
    auto* dialog = new UpdateDialog(offer, currentVersion, std::move(actions));
    // With the dialog as context, the connection and the stored callback end with it.
    QObject::connect(dialog, &QDialog::finished, dialog, [finished = std::move(finished)] {
        if (finished)
            finished();
    });
    present(dialog);
}

} // namespace kestrin
