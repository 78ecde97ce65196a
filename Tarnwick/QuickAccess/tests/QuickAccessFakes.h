/*
 * Stands in for the card, the library and the desktop that a QuickAccessController works with, so
 * tests need no windows, storage or file manager. Each fake writes down what it is asked in public
 * fields and answers from other public fields that the test sets beforehand. The library's calls
 * also pass through a common gate, which can hold their answers back until release(). The desktop
 * answers at once, and the card does nothing on its own: its countdown, for one, is a flag and a
 * stored callback.
 */
#pragma once

#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/QuickAccess/CardDesktop.h"
#include "Tarnwick/QuickAccess/CardLibrary.h"
#include "Tarnwick/QuickAccess/ThumbnailViewDelegate.h"
#include "Tarnwick/QuickAccess/QuickAccessCard.h"
#include "Tarnwick/QuickAccess/QuickAccessController.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tarnwick::testing {

// A card that writes down what the controller asks of it.
class FakeCard final : public QuickAccessCard {
public:
    FakeCard(CaptureItem item, std::optional<QImage> thumbnail, Size size)
        : size(size), m_item(std::move(item)), m_thumbnail(std::move(thumbnail)) { }

    const CaptureItem& item() const override { return m_item; }
    const std::optional<QImage>& thumbnail() const override { return m_thumbnail; }
    const std::optional<QUrl>& shareFile() const override { return m_shareFile; }
    void setShareFile(const std::optional<QUrl>& file) override { m_shareFile = file; }
    GlobalRect frame() const override { return m_frame; }
    void present(const GlobalRect& frame, QuickAccessSettings::Corner corner) override
    {
        // Kept apart from m_frame, which later moves overwrite, so a test can still tell where the
        // card first appeared.
        presentedAt = frame;
        presentedCorner = corner;
        m_frame = frame;
        shown = true;
    }
    void animate(const GlobalRect& frame, double alpha) override
    {
        m_frame = frame;
        this->alpha = alpha;
        // Counts the moves; the frame is taken over at once, with no animation in between, so
        // frame() gives the target straight away.
        ++moves;
    }
    void dismiss(std::optional<bool> slideLeft) override
    {
        // Only marks the card. The object stays readable, and nothing here sets the flag back.
        dismissed = true;
        dismissedLeft = slideLeft;
        shown = false;
    }
    void setShown(bool shown) override { this->shown = shown; }
    void setAutoClose(qint64 seconds, std::function<void()> onFire) override
    {
        // No timer is started. A test calls onFire itself when the time is to be up, while
        // scheduleClose() and cancelClose() only switch the counting flag.
        autoCloseSeconds = seconds;
        this->onFire = std::move(onFire);
    }
    void scheduleClose() override { counting = true; }
    void cancelClose() override { counting = false; }
    bool isMenuOpen() const override { return menuOpen; }
    void setBridge(std::shared_ptr<ThumbnailViewDelegate> bridge) override { this->bridge = std::move(bridge); }
    void holdOpen(QMenu&) override
    {
        // Stops the countdown as long as the menu is open. Nothing in this class clears menuOpen
        // again; a test that wants the menu closed sets the field.
        counting = false;
        menuOpen = true;
    }
    void update(const CaptureItem& item) override
    {
        m_item = item;
        // A capture without a saved file leaves the present share file in place, so an update does
        // not take away a file that can already be dragged.
        if (item.savedURL())
            m_shareFile = item.savedURL();
    }
    void replace(const CaptureItem& item, const std::optional<QImage>& thumbnail) override
    {
        // Unlike update(), this drops the share file even when there is no saved one to take its
        // place, because a file made from the former picture no longer matches.
        m_thumbnail = thumbnail;
        m_shareFile = item.savedURL();
        m_item = item;
    }

    Size size;
    std::optional<GlobalRect> presentedAt;
    std::optional<QuickAccessSettings::Corner> presentedCorner;
    double alpha = 0;
    int moves = 0;
    bool shown = false;
    bool dismissed = false;
    std::optional<bool> dismissedLeft;
    qint64 autoCloseSeconds = 0;
    std::function<void()> onFire;
    bool counting = false;
    bool menuOpen = false;
    std::shared_ptr<ThumbnailViewDelegate> bridge;

private:
    CaptureItem m_item;
    std::optional<QImage> m_thumbnail;
    std::optional<QUrl> m_shareFile;
    GlobalRect m_frame;
};

// A library that answers from its fields and counts the calls; answers may be held back
// until release() to show what happens meanwhile.
class FakeLibrary final : public CardLibrary {
public:
    QCoro::Task<CaptureResult<QUrl>> shareableFile(CaptureItem item) override
    {
        // Recorded ahead of the gate, here and in the other calls that keep a list, so a test sees
        // a request while its answer is still held. The item is taken by value because the
        // coroutine goes on using it after the caller has returned.
        shareRequests.push_back(item);
        co_await gate();
        // Looked at after the gate, so a test can still decide on success or failure while the
        // call is held.
        if (shareFails)
            co_return CaptureResult<QUrl>(CaptureError::writeFailed(QStringLiteral("no room")));
        co_return CaptureResult<QUrl>(QUrl::fromLocalFile(QStringLiteral("/shared/") + item.id().toString()));
    }
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item) override
    {
        saves.push_back(item);
        co_await gate();
        if (saveFails)
            co_return CaptureResult<CaptureItem>(CaptureError::writeFailed(QStringLiteral("disk full")));
        // The saved file is set on the coroutine's own copy, which is the result. The entry in
        // saves keeps the capture as it was when the call came.
        item.setSavedURL(QUrl::fromLocalFile(QStringLiteral("/saved/") + item.id().toString() + QStringLiteral(".png")));
        co_return CaptureResult<CaptureItem>(item);
    }
    QCoro::Task<MaybeError> copy(CaptureItem item) override
    {
        copies.push_back(item);
        co_await gate();
        co_return MaybeError(failure);
    }
    QCoro::Task<MaybeError> trash(CaptureItem item) override
    {
        trashed.push_back(item);
        co_await gate();
        co_return MaybeError(failure);
    }
    QCoro::Task<MaybeError> exportTo(CaptureItem item, QUrl file) override
    {
        exports.push_back({item, file});
        co_await gate();
        co_return MaybeError(failure);
    }
    QString suggestedFileName(const CaptureItem&) const override { return QStringLiteral("Shot.png"); }
    QString saveFolder() const override { return QStringLiteral("/saved"); }
    QCoro::Task<std::optional<QImage>> loadImage(CaptureItem item) override
    {
        co_await gate();
        // A picture that was never stored counts as unreadable; this is how a test makes loading
        // fail.
        if (!images.contains(item.id()))
            co_return std::nullopt;
        co_return std::optional<QImage>(images.value(item.id()));
    }
    QCoro::Task<CaptureResult<std::optional<QByteArray>>> loadProject(CaptureItem item) override
    {
        co_await gate();
        if (projectFails)
            co_return CaptureResult<std::optional<QByteArray>>(CaptureError::writeFailed(QStringLiteral("unreadable")));
        // Missing edit data is a success with an empty value, which is different from the failure
        // above.
        co_return CaptureResult<std::optional<QByteArray>>(
            projects.contains(item.id()) ? std::optional(projects.value(item.id())) : std::nullopt);
    }
    QCoro::Task<CaptureResult<CaptureItem>> replaceImage(CaptureItem item, QImage image, double scale,
                                                         std::optional<QByteArray> edits) override
    {
        // Noted even if the call fails afterwards, so the list counts attempts, while images and
        // projects change only on success.
        replacements.push_back({image.size(), scale});
        co_await gate();
        if (failure)
            co_return CaptureResult<CaptureItem>(*failure);
        images.insert(item.id(), image);
        // Without new edits the old ones are removed, so that edit data never stays beside a
        // picture it does not belong to.
        if (edits)
            projects.insert(item.id(), *edits);
        else
            projects.remove(item.id());
        item.record.scale = scale;
        co_return CaptureResult<CaptureItem>(item);
    }
    QCoro::Task<MaybeError> exportGIF(CaptureItem item, QUrl file) override
    {
        gifs.push_back({item, file});
        co_await gate();
        co_return MaybeError(failure);
    }

    // Lets every held-back call go on.
    void release()
    {
        // Clearing the flag lets later calls straight through. Those already waiting are woken by
        // the timer, which fires from the event loop and not inside this call, so the test has to
        // run the loop before they go on.
        held = false;
        m_opened.setSingleShot(true);
        m_opened.start(0);
    }

    bool held = false;
    bool shareFails = false;
    bool saveFails = false;
    // Shared by copy, trash, both exports and replaceImage; sharing, saving and loading edits have
    // flags of their own.
    MaybeError failure;
    std::vector<CaptureItem> shareRequests;
    std::vector<CaptureItem> saves;
    std::vector<CaptureItem> copies;
    std::vector<CaptureItem> trashed;
    std::vector<std::pair<CaptureItem, QUrl>> exports;
    std::vector<std::pair<CaptureItem, QUrl>> gifs;
    // The stored pictures and edit data by capture id, and what each replacement stored.
    QHash<QUuid, QImage> images;
    QHash<QUuid, QByteArray> projects;
    bool projectFails = false;
    std::vector<std::pair<QSize, double>> replacements;

private:
    QCoro::Task<> gate()
    {
        // A loop and not a single check: if held is set again before a woken call gets here, that
        // call waits for the next release.
        while (held)
            co_await qCoro(&m_opened, &QTimer::timeout);
    }

    QTimer m_opened;
};

// The desktop as a list of what was asked of it.
class FakeDesktop final : public CardDesktop {
public:
    std::optional<kestrin::PlatformError> reveal(const QUrl& file) override
    {
        revealed.push_back(file);
        return revealFailure;
    }
    std::optional<kestrin::PlatformError> open(const QUrl& file) override
    {
        // The empty id marks a request for the default application; the overload below records the
        // id of the chosen one.
        opened.push_back({file, QString()});
        return openFailure;
    }
    QCoro::Task<std::optional<kestrin::PlatformError>> open(QUrl file, Application application) override
    {
        opened.push_back({file, application.id});
        co_return std::optional<kestrin::PlatformError>(openFailure);
    }
    QList<Application> applications(const std::optional<QUrl>& file, bool isMovie) override
    {
        askedForApplications.push_back({file, isMovie});
        return apps;
    }
    QCoro::Task<std::optional<QUrl>> saveLocation(QString name, QString folder, QStringList mimeTypes) override
    {
        panels.push_back({name, folder, mimeTypes});
        // Left unset, this answers like a panel the user cancelled.
        co_return std::optional<QUrl>(chosen);
    }

    struct Panel {
        QString name;
        QString folder;
        QStringList types;
    };
    std::vector<QUrl> revealed;
    std::vector<std::pair<QUrl, QString>> opened;
    std::vector<std::pair<std::optional<QUrl>, bool>> askedForApplications;
    std::vector<Panel> panels;
    QList<Application> apps;
    std::optional<QUrl> chosen;
    std::optional<kestrin::PlatformError> openFailure;
    std::optional<kestrin::PlatformError> revealFailure;
};

} // namespace tarnwick::testing
