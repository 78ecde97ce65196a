/*
 * Holds the tool styles in memory and moves them to and from the user defaults. Construction reads
 * the stored values once; after that, style edits change only the memory and emit a signal until
 * persist() writes the whole record. Picture text, eraser size and last tool are written by their
 * own setters. Values that are not finite stay in memory and are not written.
 */
#include "Tarnwick/Editor/Session/ToolStyleStore.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QJsonObject>

#include <cmath>

namespace tarnwick {

// Keeps a reference to the defaults, which must therefore outlive the store.
ToolStyleStore::ToolStyleStore(kestrin::UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_styles(load(defaults))
    , m_pictureText(PictureTextStyle::fromJson(defaults.value(Keys::pictureText)).value_or(PictureTextStyle{}))
{
    // Zero, negative or non-numeric entries leave the default of 16 in place.
    const QJsonValue eraser = defaults.value(Keys::eraserSize);
    // JSON has no infinity, but a hand-edited 1e999 reads as one.
    if (eraser.isDouble() && std::isfinite(eraser.toDouble()) && eraser.toDouble() > 0)
        m_eraserSize = eraser.toDouble();
}

QHash<EditorTool, ToolStyle> ToolStyleStore::load(const kestrin::UserDefaults& defaults)
{
    const QJsonValue stored = defaults.value(Keys::toolStyles);
    if (!stored.isObject())
        return {};
    const QJsonObject object = stored.toObject();
    QHash<EditorTool, ToolStyle> styles;
    for (auto member = object.begin(); member != object.end(); ++member) {
        const auto style = ToolStyle::fromJson(member.value());
        // One member that is no style makes the whole record unreadable.
        if (!style)
            return {};
        // An unknown tool name is skipped alone, and the next persist() drops it because the
        // record is rebuilt from memory.
        if (const auto tool = fromRawValue<EditorTool>(member.key()))
            styles.insert(*tool, *style);
    }
    return styles;
}

void ToolStyleStore::setStyles(const QHash<EditorTool, ToolStyle>& styles)
{
    if (styles == m_styles)
        return;
    m_styles = styles;
    emit stylesChanged();
}

ToolStyle ToolStyleStore::style(EditorTool tool) const
{
    return m_styles.value(tool, ToolStyle::initial(tool));
}

void ToolStyleStore::setStyle(EditorTool tool, const ToolStyle& style)
{
    // Edits a copy, so that setStyles() can still compare against the old styles and stay silent
    // when nothing changed.
    auto styles = m_styles;
    styles.insert(tool, style);
    setStyles(styles);
}

void ToolStyleStore::setPictureText(const PictureTextStyle& style)
{
    if (style == m_pictureText)
        return;
    m_pictureText = style;
    if (std::isfinite(style.pointSize))
        m_defaults.setValue(Keys::pictureText, style.toJson());
    emit pictureTextChanged();
}

void ToolStyleStore::setEraserSize(double points)
{
    // Compared before the assignment, which would otherwise hide the change.
    const bool changed = points != m_eraserSize;
    m_eraserSize = points;
    if (std::isfinite(points))
        m_defaults.setValue(Keys::eraserSize, points);
    if (changed)
        emit eraserSizeChanged();
}

void ToolStyleStore::setLastTool(EditorTool tool)
{
    // Choosing crop leaves the tool stored before it, so the next window starts with that one.
    if (tool != EditorTool::crop)
        m_defaults.setValue(Keys::lastTool, rawValue(tool));
}

EditorTool ToolStyleStore::lastTool() const
{
    return fromRawValue<EditorTool>(m_defaults.value(Keys::lastTool).toString()).value_or(EditorTool::arrow);
}

void ToolStyleStore::persist()
{
    QJsonObject object;
    for (auto entry = m_styles.cbegin(); entry != m_styles.cend(); ++entry) {
        // A colour that is not finite has no JSON form: leave what is stored.
        const RGBA& c = entry.value().color;
        // One such colour holds back the styles of all tools, not just its own.
        if (!std::isfinite(c.red) || !std::isfinite(c.green) || !std::isfinite(c.blue) || !std::isfinite(c.alpha))
            return;
        object.insert(rawValue(entry.key()), entry.value().toJson());
    }
    m_defaults.setValue(Keys::toolStyles, object);
}

void ToolStyleStore::apply(DrawingStyle drawingStyle)
{
    const QString target = rawValue(drawingStyle);
    const QJsonValue applied = m_defaults.value(Keys::drawingStyle);
    // The stored drawing style marks the switch as done, so line styles chosen by hand afterwards
    // survive further calls with the same value.
    if (applied.isString() && applied.toString() == target)
        return;
    const LineStyle line = drawingStyle == DrawingStyle::pencil ? LineStyle::pencil : LineStyle::solid;
    auto styles = m_styles;
    for (const EditorTool tool : allCases<EditorTool>()) {
        if (!ToolStyle::lineStyleChoices(tool).contains(LineStyle::pencil))
            continue;
        // A tool with no entry starts from its initial style, so the arrow stays large while its
        // line style changes.
        ToolStyle style = styles.value(tool, ToolStyle::initial(tool));
        style.lineStyle = line;
        styles.insert(tool, style);
    }
    // All tools change in one call, giving at most one signal. The marker is stored last, after
    // the styles it stands for.
    setStyles(styles);
    persist();
    m_defaults.setValue(Keys::drawingStyle, target);
}

} // namespace tarnwick
