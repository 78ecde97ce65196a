#pragma once

#include "Tarnwick/Core/Commands/AppAction.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/Commands/PinCommand.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/Text/VisionTextRecognizer.h"
#include "Tarnwick/Pin/PinPicturing.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

class CaptureLibrary;
class Pasteboarding;
class PinWindow;
class SettingsStore;

// What the pins use besides the library, the settings and the clipboard; tests hand in
// their own.
struct PinServices {
    // The picture with its edits; the library's, drawn by the annotation renderer, when null.
    std::shared_ptr<PinPicturing> pictures;
    // Reads the lines and words of a picture for "Select Text"; without it nothing is read.
    VisionTextRecognizer::LineReader readLines;
    // Where "Save As…" writes; the save panel when empty.
    std::function<QCoro::Task<std::optional<QString>>(QString name, QString folder)> chooseSaveLocation;
    // Shows a toast (title, detail, symbol); the desktop's toast when empty.
    std::function<void(const QString&, const QString&, const QString&)> toast;
    // The visible frame (Qt's screen coordinates) of the screen holding the point; of the
    // screen under the mouse without a point or where no screen holds it.
    std::function<QRect(std::optional<QPoint>)> visibleFrame;
};

// Owns the pinned screenshots: opens a pin for a capture (a capture pinned again replaces
// its pin and takes its place), closes one or all, unlocks click-through pins, hands a pin
// to the editor, and remembers where a pin stood so that its capture pinned again returns
// there. Main thread; it must outlive its pins' tasks (the application keeps it for the
// whole run).
class PinController final : public QObject {
    Q_OBJECT

public:
    using Perform = std::function<void(const AppAction&)>;
    // Whether the application has what an action needs; everything is there when unset.
    using CanPerform = std::function<bool(const AppAction&)>;

    PinController(CaptureLibrary& library, SettingsStore& settings, Pasteboarding& pasteboard,
                  PinServices services = {});
    ~PinController() override;

    void setPerform(Perform perform) { m_perform = std::move(perform); }
    const Perform& perform() const { return m_perform; }
    void setCanPerform(CanPerform canPerform) { m_canPerform = std::move(canPerform); }

    bool hasPins() const { return !m_pins.empty(); }
    bool hasLockedPins() const;
    // Oldest first.
    QList<PinWindow*> pins() const;

    void perform(const PinCommand& command);
    // Opens a pin for the capture, once its picture is drawn.
    void pin(const CaptureItem& item);
    void close(PinWindow& window);
    // The first frame of a new pin of the item showing the picture.
    QRect frame(const CaptureItem& item, const QImage& image);
    // Hands the pin's capture to the editor; nothing, and the pin stays, while there is none.
    void edit(PinWindow& window);
    bool canEdit(const CaptureItem& item) const;

    CaptureLibrary& library() const { return m_library; }
    SettingsStore& settings() const { return m_settings; }
    Pasteboarding& pasteboard() const { return m_pasteboard; }
    const PinServices& services() const { return m_services; }
    void showToast(const QString& title, const QString& detail, const QString& symbol) const;

signals:
    // A pin was opened or closed, or locked or unlocked.
    void pinsChanged();

private:
    QCoro::Task<> open(CaptureItem item);
    // Takes the window out of the list; it is deleted once the event that closed it is over.
    void release(PinWindow& window);

    CaptureLibrary& m_library;
    SettingsStore& m_settings;
    Pasteboarding& m_pasteboard;
    PinServices m_services;
    std::vector<std::unique_ptr<PinWindow>> m_pins;
    std::vector<std::unique_ptr<PinWindow>> m_closing;
    QHash<QUuid, QRect> m_places;
    Perform m_perform;
    CanPerform m_canPerform;
    AppLog m_log{LogCategory::pin};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarnwick
