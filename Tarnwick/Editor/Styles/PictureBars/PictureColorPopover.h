#pragma once

#include "Tarnwick/Editor/Styles/PictureBars/Binding.h"
#include "Tarnwick/Editor/Styles/Popover/ColorPanelBridge.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QToolButton;
class QVBoxLayout;

namespace tarnwick {

class ColorPanel;
class Swatches;

// The colour popover of picture mode: where allowed, "Auto" (no colour: its owner finds the
// colour around the area), the palette with the custom colour, and "Pick from the picture".
// Every choice is written into the binding at once and the popover stays open; its
// presenter closes it. It shows the bound colour afresh each time it is shown or written.
class PictureColorPopover : public QWidget {
    Q_OBJECT

public:
    PictureColorPopover(Binding<std::optional<RGBA>> color, bool allowsAuto, ColorPanel& panel,
                        std::function<void()> pickFromPicture, QWidget* parent = nullptr);

    // Shows the bound colour again.
    void sync();

    bool allowsAuto() const { return m_autoBox != nullptr; }
    // Null when the automatic choice is not offered.
    QCheckBox* autoBox() const { return m_autoBox; }
    Swatches* swatches() const { return m_swatches; }
    QToolButton* pickButton() const { return m_pick; }
    ColorPanelBridge& bridge() { return m_bridge; }

signals:
    // The size may have changed; the presenter fits to it.
    void contentChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void write(std::optional<RGBA> color);
    void setAuto(bool on);

    Binding<std::optional<RGBA>> m_color;
    ColorPanelBridge m_bridge;
    std::function<void()> m_pickFromPicture;
    QVBoxLayout* m_column = nullptr;
    QCheckBox* m_autoBox = nullptr;
    Swatches* m_swatches = nullptr;
    QToolButton* m_pick = nullptr;
    std::optional<std::optional<RGBA>> m_shown;
};

} // namespace tarnwick
