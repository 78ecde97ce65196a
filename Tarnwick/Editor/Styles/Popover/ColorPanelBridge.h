#pragma once

#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QColor>
#include <QObject>

#include <functional>

namespace tarnwick {

class ColorPanel;

// Connects the shared colour panel to one custom-colour button: opening it makes this bridge
// the panel's receiver (taking it over from any other), and every colour the panel reports
// goes to `onChange`, opaque. Detaching stops the reports, but leaves a panel that another
// bridge took over alone. Main thread.
class ColorPanelBridge : public QObject {
    Q_OBJECT

public:
    explicit ColorPanelBridge(ColorPanel& panel);
    ~ColorPanelBridge() override;

    void open(const RGBA& color, std::function<void(const RGBA&)> onChange);
    void detach();
    bool isListening() const;

    // The colour the panel opens on: the colour in sRGB, system red when it has none, and a
    // colour darker than 0.3 at full brightness so that the panel's controls show it.
    static QColor shown(const RGBA& color);

private:
    friend class ColorPanel;
    void colorChanged(const QColor& color);

    ColorPanel& m_panel;
    std::function<void(const RGBA&)> m_onChange;
};

} // namespace tarnwick
