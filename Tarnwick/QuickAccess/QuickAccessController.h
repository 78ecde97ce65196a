#pragma once

#include "Tarnwick/Core/AppAction.h"
#include "Tarnwick/Core/CaptureItem.h"
#include "Tarnwick/Core/GlobalRect.h"
#include "Tarnwick/Core/QuickAccessCommand.h"
#include "Tarnwick/Core/QuickAccessStack.h"
#include "Tarnwick/Core/Size.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/QuickAccess/QuickAccessCard.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tarnwick {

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

    static constexpr Size normalCardSize{220, 146};
    static constexpr Size largeCardSize{300, 200};
    static constexpr double margin = 16;
    static constexpr double spacing = 10;
    static constexpr int thumbnailPixels = 800;

    // The services must outlive the controller.
    QuickAccessController(CardLibrary& library, const SettingsStore& settings, CardFactory makeCard,
                          VisibleFrame visibleFrame, QObject* parent = nullptr);
    ~QuickAccessController() override;

    // The shell's router; requests to it are dropped while it is empty.
    void setPerform(Perform perform) { m_perform = std::move(perform); }
    const Perform& perform() const { return m_perform; }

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

    const AppLog& log() const { return m_log; }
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

    CardLibrary& m_library;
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
};

} // namespace tarnwick
