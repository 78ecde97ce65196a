/*
 * Builds xdotool command lines and runs them on a private desktop. A whole drag is a single
 * command line, with its moves, pauses and keys chained, so one exit code covers all of it.
 */
#include "tests/support/Xdotool.h"

#include <QHash>

namespace brackwen::testing {

int xdotool(const PrivateDesktop& desktop, const QStringList& arguments, QByteArray* output)
{
    return desktop.run(QStringLiteral("xdotool"), arguments, output);
}

std::optional<QRect> windowGeometry(const PrivateDesktop& desktop, const QString& id)
{
    QByteArray shell;
    if (xdotool(desktop, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id.trimmed()}, &shell) != 0)
        return std::nullopt;
    // Lines of NAME=value.
    QHash<QByteArray, int> values;
    // A line such as X=100 becomes an entry; one that does not split into exactly two parts, like
    // the empty one at the end, is skipped.
    for (const QByteArray& line : shell.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() == 2)
            values.insert(pair[0], pair[1].toInt());
    }
    // value() would give 0 for a missing name, which looks like a real position, so all four must
    // be present.
    for (const char* name : {"X", "Y", "WIDTH", "HEIGHT"}) {
        if (!values.contains(name))
            return std::nullopt;
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

int drag(const PrivateDesktop& desktop, QPoint from, QPoint to, const DragPace& pace, const QStringList& keysWhileHeld)
{
    const QString pause = QString::number(pace.pause);
    QStringList steps{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                      QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int i = 1; i <= pace.steps; ++i) {
        // Each point is worked out from the start, so rounding does not add up. From 0 to 100 in 6
        // steps the first stop is 17 and the last exactly 100.
        const QPoint at = from + (to - from) * i / pace.steps;
        steps << QStringLiteral("sleep") << pause << QStringLiteral("mousemove") << QString::number(at.x())
              << QString::number(at.y());
    }
    for (const QString& key : keysWhileHeld)
        steps << QStringLiteral("sleep") << pause << QStringLiteral("key") << key;
    steps << QStringLiteral("sleep") << QString::number(pace.beforeRelease) << QStringLiteral("mouseup")
          << QStringLiteral("1");
    return xdotool(desktop, steps);
}

} // namespace brackwen::testing
