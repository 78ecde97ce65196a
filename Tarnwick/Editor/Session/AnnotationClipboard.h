#pragma once

#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <QList>

#include <algorithm>

namespace tarnwick {

// Marks copied in one editor window for pasting into any window of the process. Never on the
// system clipboard and never stored. Main thread only.
class AnnotationClipboard {
public:
    const QList<Annotation>& marks() const { return m_marks; }
    // Pixels per point of the picture the marks came from; at least 1.
    double scale() const { return m_scale; }

    void replace(QList<Annotation> marks, double scale)
    {
        m_marks = std::move(marks);
        m_scale = std::max(scale, 1.0);
    }

private:
    QList<Annotation> m_marks;
    double m_scale = 1;
};

} // namespace tarnwick
