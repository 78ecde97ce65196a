#pragma once

#include "KestrinKit/KestrinSystem/NextTurn.h"
#include "Tarnwick/Editor/Session/EditorTool.h"
#include "Tarnwick/Editor/Session/ToolStyle.h"
#include "Tarnwick/Editor/Styles/Popover/ColorPanelBridge.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tarnwick {

class EditorSession;
struct StyleResources;

// The content of the style popover: the rows for the tool whose style can be edited (the
// selection's, else the current tool's), 268 points wide and as tall as its rows. Every
// control writes straight into the session's style; the rows are made again when what they
// show changes, one rebuild per burst of changes and only while shown.
class StylePopover : public QWidget {
    Q_OBJECT

public:
    static constexpr int popoverWidth = 268;
    static constexpr int padding = 14;

    // What the rows per tool are made of, in order from the top.
    enum class Row { swatches, sizes, textStyle, lineStyle, pointer, smoothing, counterNumber, howToHide, hint };

    StylePopover(EditorSession& session, StyleResources& resources, QWidget* parent = nullptr);
    ~StylePopover() override;

    // The tool whose rows show.
    EditorTool shownTool() const;
    static QList<Row> rows(EditorTool tool);
    // Translated: "Size" for text, "Thickness" for the other tools with a size row, none else.
    static std::optional<QString> sizeCaption(EditorTool tool);
    static QString shortcutsHint(EditorTool tool);

    // Makes the rows now when what they show changed; the host calls it before showing, so
    // that its size is known. Nothing is built before.
    void sync();
    QWidget* content() const { return m_content; }
    ColorPanelBridge& bridge() { return m_bridge; }

signals:
    // The rows changed; the host fits its size to the new height.
    void contentChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Everything the rows show; equal states need no rebuild.
    struct Shown {
        EditorTool tool;
        ToolStyle style;
        bool counterSelected;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    Shown current() const;
    void scheduleSync();
    QWidget* build(const Shown& shown);
    QWidget* optionRow(Row row, const Shown& shown, QWidget* parent);
    void change(const std::function<void(ToolStyle&)>& edit);

    QPointer<EditorSession> m_session;
    StyleResources& m_resources;
    ColorPanelBridge m_bridge;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    std::optional<Shown> m_shown;
    kestrin::NextTurn m_sync{[this] { sync(); }};
};

} // namespace tarnwick
