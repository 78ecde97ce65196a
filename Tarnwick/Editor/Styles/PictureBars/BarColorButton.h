#pragma once

#include "Tarnwick/Editor/Styles/PictureBars/Binding.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QAbstractButton>

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class ColorDot;
class ColorPanel;
class PictureColorPopover;
class Popover;

// A colour of the picture bar: the bound colour as a dot (the automatic look when there is
// none) that opens the picture colour popover beside it. A colour chosen there is written at
// once and the popover stays open; picking from the picture closes it first.
class BarColorButton : public QAbstractButton {
    Q_OBJECT

public:
    BarColorButton(Binding<std::optional<RGBA>> color, bool allowsAuto, const QString& help, ColorPanel& panel,
                   std::function<void()> pickFromPicture, QWidget* parent = nullptr);
    ~BarColorButton() override;

    // Shows the bound colour again.
    void refresh();
    bool showsColors() const;
    ColorDot* dot() const { return m_dot; }
    Popover* popover() const { return m_popover.get(); }
    PictureColorPopover* colors() const { return m_colors; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showColors();

    Binding<std::optional<RGBA>> m_color;
    ColorDot* m_dot = nullptr;
    PictureColorPopover* m_colors = nullptr;
    std::unique_ptr<Popover> m_popover;
};

} // namespace tarnwick
