#pragma once

#include "KestrinKit/KestrinSettingsUI/Binding.h"
#include "Tarnwick/Core/Settings/DrawingStyle.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <QImage>
#include <QList>
#include <QWidget>

namespace kestrin {
class ChoiceTiles;
}

namespace tarnwick {

// Two tiles, classic and pencil, each with the same three sample marks drawn in its style;
// a click chooses the style. The samples are drawn once per process.
class DrawingStylePicker : public QWidget {
    Q_OBJECT

public:
    explicit DrawingStylePicker(kestrin::Binding<DrawingStyle> selection, QWidget* parent = nullptr);

    kestrin::ChoiceTiles* tiles() const { return m_tiles; }

    // The sample marks in the style's line style.
    static QList<Annotation> samples(DrawingStyle style);
    // The style's picture at 180 × 65 (drawn at twice that); empty when the renderer drew
    // nothing. Shared by every picker.
    static const QImage& preview(DrawingStyle style);

private:
    kestrin::ChoiceTiles* m_tiles;
};

} // namespace tarnwick
