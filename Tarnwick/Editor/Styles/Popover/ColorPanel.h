#pragma once

#include "Tarnwick/Editor/Styles/Popover/ColorPanelBridge.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QColorDialog;

namespace tarnwick {


// The application's one shared colour panel: a non-modal colour dialog without alpha that
// reports every change while the user drags, to whichever bridge opened it last. Created
// once per process with the other shared style resources; the dialog is made on first use.
// Main thread.
class ColorPanel : public QObject {
    Q_OBJECT

public:
    ColorPanel();
    ~ColorPanel() override;

    QColorDialog& dialog();
    bool hasDialog() const { return m_dialog != nullptr; }
    // The bridge the panel reports to; none at start and after it detached or went away.
    ColorPanelBridge* listening() const { return m_listening; }

private:
    friend class ColorPanelBridge;
    void listen(ColorPanelBridge* bridge);
    void stopListening() { m_listening = nullptr; }

    std::unique_ptr<QColorDialog> m_dialog;
    QPointer<ColorPanelBridge> m_listening;
};

} // namespace tarnwick
