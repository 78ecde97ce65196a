#pragma once

#include "Tarnwick/Editor/Session/EditorTool.h"
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

namespace tarnwick {

// The small pictures of the style grids, drawn by the real annotation renderer so that each
// option looks exactly as it will draw, in the tool's colour. Renders are cached by what they
// show; the cache holds at most `cacheLimit` pictures and is emptied whole when full.
//
// One per process, shared by every editor window. Main thread.
class StylePreview {
public:
    static constexpr qsizetype cacheLimit = 96;
    // Pixels of every preview; the picture is half as many points (two pixels per point).
    static constexpr int pixelWidth = 128;
    static constexpr int pixelHeight = 56;

    QImage line(LineStyle style, EditorTool tool, const RGBA& color);
    QImage pointer(PointerKind kind, const RGBA& color);
    QImage text(TextStyle style, const RGBA& color);

    qsizetype cached() const { return m_cache.size(); }

    // The marks each preview draws, for the tests and the benchmark's uncached comparison.
    static Annotation lineMark(LineStyle style, EditorTool tool, const RGBA& color);
    static Annotation pointerMark(PointerKind kind, const RGBA& color);
    static Annotation textMark(TextStyle style, const RGBA& color);
    // Renders without the cache; a null image when no bitmap could be made.
    static QImage render(const QList<Annotation>& marks);
    // Equal texts for equal colours, different texts for different ones.
    static QString colorKey(const RGBA& color);

private:
    QImage image(const QString& key, const QList<Annotation>& marks);

    QHash<QString, QImage> m_cache;
};

} // namespace tarnwick
