#pragma once

#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Core/Commands/QuickAccessCommand.h"
#include "Tarnwick/Core/Geometry/QuickAccessStack.h"
#include "Tarnwick/Core/Geometry/Size.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/QuickAccess/CardDesktop.h"
#include "Tarnwick/QuickAccess/QuickAccessCard.h"

#include <QHash>
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tarnwick {

class CardDesktop;
class CardLibrary;
class SettingsStore;

// Owns every thumbnail card: shows one after a capture, keeps the open cards stacked in
// the chosen corner of the capture's display, evicts what no longer fits, remembers the
// recently closed ones for restoring, hides and shows them together. Main thread only.
class QuickAccessController : public QObject {
    Q_OBJECT

public:
    using CardFactory =
        std::function<std::unique_ptr<QuickAccessCard>(const CaptureItem&, const std::optional<QImage>&, Size)>;
    // The usable part of the display's screen, else of the screen under the mouse, else empty.
    using VisibleFrame = std::function<GlobalRect(std::optional<quint32> displayID)>;
    using Perform = std::function<void(const AppAction&)>;
    // Whether the application has what an action needs; everything is there when unset.
    using CanPerform = std::function<bool(const AppAction&)>;

    static constexpr Size normalCardSize{220, 146};
    static constexpr Size largeCardSize{300, 200};
    static constexpr double margin = 16;
    static constexpr double spacing = 10;
    static constexpr int thumbnailPixels = 800;

    // The services must outlive the controller.
    QuickAccessController(CardLibrary& library, CardDesktop& desktop, const SettingsStore& settings,
                          CardFactory makeCard, VisibleFrame visibleFrame, QObject* parent = nullptr);
    ~QuickAccessController() override;

    // The shell's router; requests to it are dropped while it is empty.
    void setPerform(Perform perform) { m_perform = std::move(perform); }
    const Perform& perform() const { return m_perform; }
    void setCanPerform(CanPerform canPerform) { m_canPerform = std::move(canPerform); }

    // A new card for the item, unless one is open for it already.
    void show(const CaptureItem& item, const std::optional<QImage>& thumbnail);
    void perform(const QuickAccessCommand& command);
    // Saves the card's capture into the save folder; a saved one is left alone.
    QCoro::Task<> save(QUuid id);

    bool hasCards() const { return !m_stack.open().isEmpty(); }
    bool canRestore() const { return !m_stack.recentlyClosed().isEmpty(); }
    bool isHidden() const { return m_isHidden; }
    const QuickAccessStack& stack() const { return m_stack; }

    // Closes restorably; nullopt fades the card in place.
    void close(const QUuid& id, std::optional<bool> slideLeft = std::nullopt);
    QList<GlobalRect> layout() const;
    void relayout(const QList<GlobalRect>& frames);
    void setHidden(bool hidden);
    void screensChanged();
    std::shared_ptr<QuickAccessCard> card(const QUuid& id) const;

    // The actions of one card, by its capture's id; an id without an open card does nothing.
    enum class Transform { scaleTo1x, flip };
    QCoro::Task<> copy(QUuid id, bool keepOpen);
    void saveOrReveal(const QUuid& id);
    QCoro::Task<> saveAs(QUuid id);
    QCoro::Task<> trash(QUuid id);
    // Nothing, and the card stays, while the application has no editor for the capture.
    void edit(const QUuid& id);
    // Without a card: whether there is an editor at all.
    bool canEdit(const QUuid& id) const;
    void pin(const QUuid& id);
    void recognizeText(const QUuid& id);
    void hoverChanged(const QUuid& id, bool isHovered);
    std::optional<QUrl> dragFile(const QUuid& id) const;
    QCoro::Task<> open(QUuid id, std::optional<CardDesktop::Application> application = std::nullopt);
    // Never null; built as for a picture when the card has gone.
    std::unique_ptr<QMenu> menu(const QUuid& id);
    bool isRecording(const QUuid& id) const;
    bool isSaved(const QUuid& id) const;
    // False for a capture the history could not take: only its saved file is there.
    bool isInHistory(const QUuid& id) const;
    // Transforms of one card run one after another, each on the picture the one before left.
    void transform(const QUuid& id, Transform kind);
    QCoro::Task<> exportGIF(QUuid id);

    const AppLog& log() const { return m_log; }
    CardDesktop& desktop() const { return m_desktop; }
    CardLibrary& library() const { return m_library; }

private:
    struct Closed {
        CaptureItem item;
        std::optional<QImage> thumbnail;
    };

    Size cardSize() const;
    qsizetype capacity() const;
    QCoro::Task<> askForShareFile(std::shared_ptr<QuickAccessCard> card);
    QCoro::Task<> showStored(CaptureItem item);
    void restoreLast();
    void closeAll();
    void saveAll();
    void connectScreens();
    void handOver(const AppAction& action) const;
    QCoro::Task<> runTransforms(QUuid id);

    CardLibrary& m_library;
    CardDesktop& m_desktop;
    const SettingsStore& m_settings;
    CardFactory m_makeCard;
    VisibleFrame m_visibleFrame;
    AppLog m_log{LogCategory::quickAccess};
    bool m_isHidden = false;
    QuickAccessStack m_stack;
    // Shared so that an action under way keeps its card alive after a close.
    std::map<QUuid, std::shared_ptr<QuickAccessCard>> m_cards;
    QHash<QUuid, Closed> m_closed;
    std::optional<quint32> m_displayID;
    Perform m_perform;
    CanPerform m_canPerform;
    // Transforms asked for and not yet done, per card.
    QHash<QUuid, QList<Transform>> m_pendingTransforms;
};

} // namespace tarnwick
