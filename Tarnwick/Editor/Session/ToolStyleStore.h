#pragma once

#include "Tarnwick/Core/Settings/DrawingStyle.h"
#include "Tarnwick/Editor/Session/EditorTool.h"
#include "Tarnwick/Editor/Session/PictureTextStyle.h"
#include "Tarnwick/Editor/Session/ToolStyle.h"

#include <QHash>
#include <QObject>
#include <QStringView>

namespace kestrin {
class UserDefaults;
}

namespace tarnwick {

// The style of every tool, the style of new picture text and the eraser width, shared by all
// editor windows and kept in the user defaults. Read once, when made; unreadable values fall
// back to defaults silently and are replaced by the next write. Main thread only.
class ToolStyleStore : public QObject {
    Q_OBJECT

public:
    struct Keys {
        static constexpr QStringView toolStyles = u"editorToolStyles";
        static constexpr QStringView pictureText = u"editorPictureText";
        static constexpr QStringView eraserSize = u"editorEraserSize";
        static constexpr QStringView lastTool = u"editorLastTool";
        static constexpr QStringView drawingStyle = u"editorDrawingStyle";
    };
    static constexpr double defaultEraserSize = 16;

    explicit ToolStyleStore(kestrin::UserDefaults& defaults, QObject* parent = nullptr);

    kestrin::UserDefaults& defaults() const { return m_defaults; }

    // Only tools with a stored style have an entry.
    const QHash<EditorTool, ToolStyle>& styles() const { return m_styles; }
    // Written by persist(), never by itself.
    void setStyles(const QHash<EditorTool, ToolStyle>& styles);
    // The stored style, else the tool's initial one.
    ToolStyle style(EditorTool tool) const;
    void setStyle(EditorTool tool, const ToolStyle& style);

    const PictureTextStyle& pictureText() const { return m_pictureText; }
    // Written only when it changes.
    void setPictureText(const PictureTextStyle& style);

    double eraserSize() const { return m_eraserSize; }
    // Written every time.
    void setEraserSize(double points);

    // The tool the next window starts with; never the crop tool.
    void setLastTool(EditorTool tool);
    // The tool stored by setLastTool; arrow when none or unreadable.
    EditorTool lastTool() const;

    void persist();
    // Switches the line style of the tools that offer the hand-drawn look, once per change of
    // the drawing style.
    void apply(DrawingStyle style);

signals:
    void stylesChanged();
    void pictureTextChanged();
    void eraserSizeChanged();

private:
    static QHash<EditorTool, ToolStyle> load(const kestrin::UserDefaults& defaults);

    kestrin::UserDefaults& m_defaults;
    QHash<EditorTool, ToolStyle> m_styles;
    PictureTextStyle m_pictureText;
    double m_eraserSize = defaultEraserSize;
};

} // namespace tarnwick
