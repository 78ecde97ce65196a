/*
 * Checks that geometry too large to draw is clamped while reading, and that each clamped read logs
 * one warning. Coordinates stop at 1,000,000 in either direction, line widths and font sizes at
 * 10,000, and NaN becomes 0. The tests create a CapturedMessages before reading, so that the log
 * ends up in a list they can inspect. Marks are built as QJsonObject values and not parsed from
 * text, because JSON text cannot carry NaN or infinity.
 */
#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnwick;

namespace {

// Collects what the model writes to Qt's log while it lives.
class CapturedMessages {
public:
    // Replaces Qt's handler for the whole process and keeps the old one for the destructor. Use
    // one instance at a time: a second would share the same list and empty it when it ends.
    CapturedMessages() { m_previous = qInstallMessageHandler(&CapturedMessages::handle); }
    ~CapturedMessages()
    {
        // The old handler returns before the list is emptied, so the next test starts with no
        // leftover lines.
        qInstallMessageHandler(m_previous);
        lines().clear();
    }
    // A copy would restore the handler and clear the list a second time, possibly while the first
    // object is still in use.
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;

    // Static because Qt calls the handler as a plain function, with no instance whose member it
    // could fill.
    static QStringList& lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    // Keeps warnings only, as the category, a space and the message. Other messages are dropped
    // and not passed on to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg)
            lines().append(QString::fromUtf8(context.category) + QLatin1Char(' ') + message);
    }

    QtMessageHandler m_previous = nullptr;
};

const char* const markId = "8D5C3E2A-1B4F-4C6D-9E8F-0A1B2C3D4E5F";

QJsonObject markWith(const QJsonObject& shape, double lineWidth, const QJsonValue& pointer = QJsonValue())
{
    QJsonObject mark{
        {QLatin1StringView("id"), QLatin1StringView(markId)},
        {QLatin1StringView("shape"), shape},
        {QLatin1StringView("color"), rgba::red.toJson()},
        {QLatin1StringView("lineWidth"), lineWidth},
    };
    if (!pointer.isUndefined())
        mark.insert(QLatin1StringView("pointer"), pointer);
    return mark;
}

QJsonArray point(double x, double y)
{
    return {x, y};
}

} // namespace

TEST(DrawableRange, ReadingClampsWhatCannotBeDrawnAndLogsIt)
{
    CapturedMessages messages;
    const double far = 5e9;
    const QJsonObject shape{{QLatin1StringView("text"),
                             QJsonObject{{QLatin1StringView("origin"), point(-far, 12)},
                                         {QLatin1StringView("string"), QStringLiteral("big")},
                                         {QLatin1StringView("fontSize"), 1e9},
                                         {QLatin1StringView("style"), QStringLiteral("pill")}}}};
    const QJsonObject pointer{{QLatin1StringView("tip"), point(3, far)}, {QLatin1StringView("kind"), QStringLiteral("tail")}};
    // Each number is clamped by itself: the origin (-5e9, 12) becomes (-1,000,000, 12), and the
    // width 1e12 becomes 10,000.
    const auto read = Annotation::fromJson(markWith(shape, 1e12, pointer));
    ASSERT_TRUE(read);
    const Annotation& mark = read.value();
    EXPECT_EQ(mark.lineWidth, 10'000);
    EXPECT_EQ(mark.shape, Shape(Shape::Text{{-1'000'000, 12}, QStringLiteral("big"), 10'000, TextStyle::pill}));
    EXPECT_EQ(mark.pointer, Pointer({3, 1'000'000}, PointerKind::tail));
    // Four fields are out of range, yet they must share one line. The assertion is fatal because
    // front() needs a non-empty list.
    ASSERT_EQ(messages.lines().size(), 1);
    const QString line = messages.lines().front();
    EXPECT_TRUE(line.startsWith(QLatin1StringView("tarnwick.editormodel "))) << qPrintable(line);
    EXPECT_TRUE(line.contains(QLatin1StringView(markId))) << qPrintable(line);
    for (const char* field : {"lineWidth", "origin", "fontSize", "pointer"})
        EXPECT_TRUE(line.contains(QLatin1StringView(field))) << field << " in " << qPrintable(line);
}

TEST(DrawableRange, EveryGeometryFieldIsClampedAndNotANumberBecomesZero)
{
    CapturedMessages messages;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Read as a rectangle, the pair is an origin and a size, so it clamps to x -1e6, y 0, width 0
    // and height 1e6. Read as pencil points, the same pair is two separate positions.
    const QJsonArray huge{point(-2e7, 0), point(0, 3e6)};
    struct Case {
        QJsonObject shape;
        Shape expected;
    };
    const Case cases[] = {
        {{{QLatin1StringView("arrow"),
           QJsonObject{{QLatin1StringView("from"), point(nan, 1)},
                       {QLatin1StringView("to"), point(infinity, -infinity)},
                       {QLatin1StringView("control"), point(4e6, 5)}}}},
         Shape::Arrow{{0, 1}, {1e6, -1e6}, Point{1e6, 5}}},
        {{{QLatin1StringView("rectangle"),
           QJsonObject{{QLatin1StringView("_0"), huge}, {QLatin1StringView("filled"), true}}}},
         Shape::Rectangle{{-1e6, 0, 0, 1e6}, true}},
        {{{QLatin1StringView("pencil"), QJsonObject{{QLatin1StringView("_0"), huge}}}},
         Shape::Pencil{{{-1e6, 0}, {0, 1e6}}}},
        {{{QLatin1StringView("counter"),
           QJsonObject{{QLatin1StringView("center"), point(1, -1e300)}, {QLatin1StringView("number"), 2}}}},
         Shape::Counter{{1, -1e6}, 2}},
        {{{QLatin1StringView("magnifier"),
           QJsonObject{{QLatin1StringView("source"), huge}, {QLatin1StringView("lens"), huge}}}},
         Shape::Magnifier{{-1e6, 0, 0, 1e6}, {-1e6, 0, 0, 1e6}}},
    };
    for (const auto& c : cases) {
        // The width is NaN in each case as well, which checks the mark's own field along with
        // those of its shape.
        const auto read = Annotation::fromJson(markWith(c.shape, nan));
        ASSERT_TRUE(read);
        EXPECT_EQ(read.value().shape, c.expected) << c.shape.keys().front().toStdString();
        EXPECT_EQ(read.value().lineWidth, 0);
        EXPECT_TRUE(read.value().toJson()) << "a clamped mark can be stored again";
    }
    // One line per mark, even where the shape and the width were both changed.
    EXPECT_EQ(messages.lines().size(), qsizetype(std::size(cases)));
}

TEST(DrawableRange, ValuesWithinRangeReadUnchangedAndQuietly)
{
    CapturedMessages messages;
    // 1e6 lies exactly on the limit, which still counts as within range: it is neither changed nor
    // logged.
    const QJsonObject shape{{QLatin1StringView("line"),
                             QJsonObject{{QLatin1StringView("from"), point(-999'999.5, 0)},
                                         {QLatin1StringView("to"), point(1e6, 250'000.25)}}}};
    const auto read = Annotation::fromJson(markWith(shape, -9'999.5));
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value().shape, Shape(Shape::Line{{-999'999.5, 0}, {1e6, 250'000.25}}));
    EXPECT_EQ(read.value().lineWidth, -9'999.5);
    EXPECT_TRUE(messages.lines().isEmpty());
}

TEST(DrawableRange, AShapeReadOnItsOwnIsClampedToo)
{
    CapturedMessages messages;
    const QJsonObject shape{{QLatin1StringView("ellipse"),
                             QJsonObject{{QLatin1StringView("_0"), QJsonArray{point(0, 0), point(9e9, 10)}}}}};
    // Without a mark around it, the shape has to clamp and log by itself. The ellipse's width of
    // 9e9 stops at 1e6, so sizes inside a rectangle follow the coordinate limit and not the 10,000
    // used for line widths.
    const auto read = Shape::fromJson(shape);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), Shape(Shape::Ellipse{{0, 0, 1e6, 10}}));
    EXPECT_EQ(messages.lines().size(), 1);
}
