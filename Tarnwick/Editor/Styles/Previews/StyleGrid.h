#pragma once

#include "Tarnwick/Editor/Session/EditorTool.h"
#include "Tarnwick/EditorModel/Model/LineStyle.h"
#include "Tarnwick/EditorModel/Model/PointerKind.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"
#include "Tarnwick/EditorModel/Model/TextStyle.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <functional>

namespace tarnwick {

class PreviewTile;
class StylePreview;

// A grid of preview tiles, three columns of 74 points, 8 apart both ways: the line styles of
// a tool, the label pointers or the text styles, each drawn in the tool's colour. A grid keeps
// no state: it shows the value it was made with and hands a click to `pick`; the popover makes
// a new grid when the value changes.
class StyleGrid : public QWidget {
    Q_OBJECT

public:
    struct Item {
        QImage image;
        QString title;
        bool isSelected = false;
        std::function<void()> action;
    };

    explicit StyleGrid(const QList<Item>& items, QWidget* parent = nullptr);

    // The tool's line-style choices (none for tools without them).
    static StyleGrid* lineStyles(StylePreview& previews, EditorTool tool, const RGBA& color, LineStyle selection,
                                 const std::function<void(LineStyle)>& pick, QWidget* parent = nullptr);
    static StyleGrid* pointerStyles(StylePreview& previews, const RGBA& color, PointerKind selection,
                                    const std::function<void(PointerKind)>& pick, QWidget* parent = nullptr);
    static StyleGrid* textStyles(StylePreview& previews, const RGBA& color, TextStyle selection,
                                 const std::function<void(TextStyle)>& pick, QWidget* parent = nullptr);

    // Translated tile titles.
    static QString title(LineStyle style);
    static QString title(PointerKind kind);
    static QString title(TextStyle style);
    // The text styles in the order the grid shows them.
    static const QList<TextStyle>& textStyleOrder();

    const QList<PreviewTile*>& tiles() const { return m_tiles; }

private:
    QList<PreviewTile*> m_tiles;
};

} // namespace tarnwick
