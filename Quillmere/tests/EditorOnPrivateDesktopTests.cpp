// The editor reached as the user reaches it: brackwen on a desktop of the test's own, a
// capture taken with the hot key, marks drawn with the real pointer, the edit data, the saved
// file and the clipboard read from outside the process.
#include "Quillmere/tests/BrackwenOnPrivateDesktop.h"

#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Rects.h"
#include "Tarnwick/EditorModel/Model/ShotProject.h"

#include <QBuffer>
#include <QJsonArray>

#include <cmath>
#include <limits>

using namespace quillmere::testing;

namespace {

// A PNG of a picture of one colour.
QByteArray filledPng(QSize size, const QColor& colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

QString historyFolder()
{
    return home("XDG_DATA_HOME", QStringLiteral("quillmere/History"));
}

QString saveFolder()
{
    return home("HOME", QStringLiteral("Pictures/Screenshots"));
}

// The marks of the first capture's edit data; none while there are none.
std::optional<QJsonArray> storedMarks()
{
    for (const QString& file : filesUnder(historyFolder())) {
        if (!file.endsWith(QStringLiteral("/document.json")))
            continue;
        QFile json(file);
        if (!json.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(json.readAll());
        if (!document.isObject())
            return std::nullopt;
        return document.object().value(QStringLiteral("annotations")).toArray();
    }
    return std::nullopt;
}

// Pixels of two pictures of one size that differ clearly (more than compression does).
int differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            if (std::abs(qRed(p) - qRed(q)) > 60 || std::abs(qGreen(p) - qGreen(q)) > 60 || std::abs(qBlue(p) - qBlue(q)) > 60)
                ++count;
        }
    return count;
}

// The first capture's edit data as the editor reads them.
std::optional<tarnwick::AnnotationDocument> storedDocument()
{
    for (const QString& file : filesUnder(historyFolder())) {
        if (!file.endsWith(QStringLiteral("/document.json")))
            continue;
        QFile json(file);
        if (!json.open(QIODevice::ReadOnly))
            return std::nullopt;
        auto document = tarnwick::AnnotationDocument::fromProjectData(json.readAll());
        return document ? std::optional(std::move(document).value()) : std::nullopt;
    }
    return std::nullopt;
}

QImage capturedPicture()
{
    for (const QString& file : filesUnder(historyFolder()))
        if (file.endsWith(QStringLiteral("/capture.png")))
            return QImage(file);
    return QImage();
}

bool isArrow(const QJsonValue& mark)
{
    return QJsonDocument(mark.toObject()).toJson(QJsonDocument::Compact).contains("arrow");
}

// Pixels darker than mid-grey in a part of a picture, leaving out columns darker over more
// than `tallest` rows (a caret line is taller than any glyph).
int darkPixels(const QImage& picture, const QRect& area, int tallest = std::numeric_limits<int>::max())
{
    const QImage grey = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    const QRect inside = area & grey.rect();
    for (int x = inside.left(); x <= inside.right(); ++x) {
        int column = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            column += qGray(grey.pixel(x, y)) < 128;
        count += column <= tallest ? column : 0;
    }
    return count;
}

class EditorOnPrivateDesktop : public BrackwenOnPrivateDesktop {
protected:
    void SetUp() override
    {
        BrackwenOnPrivateDesktop::SetUp();
        // "Annotate Last Capture" on a key; Escape only ever cancels, so that it can clear a
        // selection without closing the window.
        const QString defaults = home("XDG_CONFIG_HOME", QStringLiteral("quillmere/defaults.json"));
        QDir().mkpath(QFileInfo(defaults).path());
        QFile file(defaults);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"hotkey.editLast": "Alt+Shift+E", "screenshotSettings": {"escapeClosesEditor": false}})");
        file.close();
    }

    int editorsUp() { return int(logText().count(QStringLiteral("[perf] Editor up"))); }

    // The editor window, once the given number of them has come up and it has the focus.
    std::optional<QRect> editorWindow(int opened)
    {
        if (!waitUntil([&] { return editorsUp() >= opened; }, 15000))
            return std::nullopt;
        std::optional<QRect> found;
        waitUntil([&] {
            QByteArray id;
            if (xdotool({QStringLiteral("getactivewindow")}, &id) != 0)
                return false;
            const std::optional<QRect> rect = windowGeometry(QString::fromLatin1(id));
            // Not the tray, a card or a toast: the editor is at least its minimum size.
            if (!rect || rect->width() < 560 || rect->height() < 360)
                return false;
            found = rect;
            return true;
        });
        return found;
    }

    void key(const QString& keys) { ASSERT_EQ(xdotool({QStringLiteral("key"), keys}), 0); }

    // Ctrl+S into the file the capture's own save wrote; the file once it changed, or none.
    std::optional<QString> savedWithCtrlS()
    {
        if (!waitUntil([] { return filesUnder(saveFolder()).size() == 1; }))
            return std::nullopt;
        const QString saved = filesUnder(saveFolder()).first();
        const QImage before(saved);
        key(QStringLiteral("ctrl+s"));
        const bool changed = waitUntil([&] {
            const QImage now(saved);
            return !now.isNull() && now != before;
        });
        return changed ? std::optional(saved) : std::nullopt;
    }

    // Escape (no selection) and Ctrl+C into an emptied clipboard; the picture copied, or a null one.
    QImage copiedWithCtrlC()
    {
        key(QStringLiteral("Escape"));
        desktop.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-i"), QStringLiteral("/dev/null")});
        key(QStringLiteral("ctrl+c"));
        QImage copied;
        waitUntil([&] { return !(copied = clipboardPicture()).isNull(); });
        return copied;
    }

    // A capture of 300 × 200 pixels with the area hot key.
    void captureArea(QProcess& app)
    {
        ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("400")}), 0);
        const qsizetype overlays = overlaysShown();
        key(QStringLiteral("alt+shift+d"));
        ASSERT_TRUE(overlayUp(overlays)) << app.readAllStandardError().toStdString();
        drag({200, 150}, {500, 350});
    }

    // An arrow across the middle of the picture, which the window shows centred at 100 %.
    void drawArrow(const QRect& window)
    {
        const QPoint centre = window.center();
        drag(centre + QPoint(-60, -10), centre + QPoint(60, 20));
    }

    void click(QPoint at)
    {
        ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                           QStringLiteral("click"), QStringLiteral("1")}),
                  0);
    }

    // A project of a white picture of 300 × 200 pixels in the folder; its path.
    static QString whitePictureProject(const QTemporaryDir& folder)
    {
        const QByteArray png = filledPng(QSize(300, 200), Qt::white);
        const QString path = folder.filePath(QStringLiteral("White.shot"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(R"({"version":2,"scale":1,"document":{"imageSize":[300,200],"annotations":[]},"image":")"
                       + png.toBase64() + R"("})");
        return path;
    }

    // Text painted into pictures starts black, regular, left-aligned, of that many points.
    static void startPictureTextAt(int points)
    {
        QJsonObject values = storedDefaults();
        const QJsonObject black{{QStringLiteral("red"), 0}, {QStringLiteral("green"), 0}, {QStringLiteral("blue"), 0},
                                {QStringLiteral("alpha"), 1}};
        values.insert(QStringLiteral("editorPictureText"),
                      QJsonObject{{QStringLiteral("pointSize"), points}, {QStringLiteral("weight"), QStringLiteral("regular")},
                                  {QStringLiteral("color"), black}, {QStringLiteral("alignment"), QStringLiteral("left")}});
        QFile file(defaultsFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(values).toJson());
    }

    // Opens the drop-down list at the point and picks its entry of that index. On a busy
    // machine the keys that bring the list's bar may still be on their way when the click
    // comes: a click that opened nothing is given again.
    void pickFromList(QPoint at, int index)
    {
        const QByteArrayList before = windowIds();
        // The list, not a tool tip, which may come as the pointer rests.
        QByteArray list;
        const auto listShown = [&] {
            for (const QByteArray& id : windowIds()) {
                const std::optional<QRect> rect = windowGeometry(QString::fromLatin1(id));
                if (!before.contains(id) && rect && rect->height() >= 60)
                    list = id;
            }
            return !list.isEmpty();
        };
        for (int click = 0; click < 3 && list.isEmpty(); ++click) {
            this->click(at);
            waitUntil(listShown, 8000);
        }
        ASSERT_FALSE(list.isEmpty()) << "the list opens";
        // Likewise the list may be shown before it holds the keyboard: keys that closed
        // nothing are given again (from Home, so the entry picked stays the same).
        const auto closed = [&] { return !windowIds().contains(list); };
        for (int tries = 0; tries < 3 && !closed(); ++tries) {
            key(QStringLiteral("Home"));
            for (int down = 0; down < index; ++down)
                key(QStringLiteral("Down"));
            key(QStringLiteral("Return"));
            waitUntil(closed, 8000);
        }
        ASSERT_TRUE(closed()) << "and closes";
    }

    // Dark pixels on the screen in that area, leaving out columns darker over more than
    // `tallest` rows.
    int screenInk(const QRect& area, int tallest)
    {
        QByteArray dump;
        desktop.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")},
                    &dump);
        return darkPixels(QImage::fromData(dump, "PNG"), area, tallest);
    }
};

} // namespace

TEST_F(EditorOnPrivateDesktop, ACaptureOpensTheEditorWhoseMarksAreKeptSavedAndCopied)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    captureArea(app);
    const std::optional<QRect> window = editorWindow(1);
    ASSERT_TRUE(window) << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("Not available in this version"))) << logText().toStdString();

    drawArrow(*window);
    std::optional<QJsonArray> marks;
    ASSERT_TRUE(waitUntil([&] { return (marks = storedMarks()) && marks->size() == 1; })) << logText().toStdString();
    EXPECT_TRUE(isArrow(marks->at(0)));

    // The capture's own save wrote a file; Save puts the arrow into it.
    const std::optional<QString> savedFile = savedWithCtrlS();
    ASSERT_TRUE(savedFile) << logText().toStdString();
    const QString saved = *savedFile;
    EXPECT_EQ(filesUnder(saveFolder()).size(), 1);
    EXPECT_EQ(QImage(saved).size(), QSize(300, 200));
    const QImage captured = capturedPicture();
    EXPECT_GT(differingPixels(QImage(saved), captured), 100) << "the saved file shows the arrow";

    // Copy and Close: with the arrow no longer selected, Ctrl+C copies the picture.
    const QImage copied = copiedWithCtrlC();
    ASSERT_FALSE(copied.isNull()) << logText().toStdString();
    EXPECT_EQ(copied.size(), QSize(300, 200));
    EXPECT_GT(differingPixels(copied, captured), 100) << "the copy shows the arrow";
    EXPECT_TRUE(waitUntil([&] { return !windowOfSize(window->size()); })) << "the window stays";

    // Annotate Last Capture brings the arrow back.
    key(QStringLiteral("alt+shift+e"));
    ASSERT_TRUE(editorWindow(2)) << logText().toStdString();
    marks = storedMarks();
    ASSERT_TRUE(marks);
    EXPECT_EQ(marks->size(), 1);
    EXPECT_FALSE(logText().contains(QStringLiteral("Unreadable project"))) << logText().toStdString();
}

// An arrow well inside the picture, thick enough that the room kept around it for picking
// and its shadow passes the edges: the saved file and the copy keep the picture's size and
// show no white band.
TEST_F(EditorOnPrivateDesktop, AnArrowInsideThePictureLeavesTheSavedAndCopiedPictureItsOwnSize)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    captureArea(app);
    const std::optional<QRect> window = editorWindow(1);
    ASSERT_TRUE(window) << logText().toStdString();
    // From about (25, 25) to (175, 125) of the 300 x 200 picture, shown centred.
    drag(window->center() + QPoint(-125, -75), window->center() + QPoint(25, 25));
    std::optional<tarnwick::AnnotationDocument> stored;
    ASSERT_TRUE(waitUntil([&] { return (stored = storedDocument()) && stored->annotations.size() == 1; }))
        << logText().toStdString();
    const auto* arrow = stored->annotations.front().shape.as<tarnwick::Shape::Arrow>();
    ASSERT_TRUE(arrow);
    const tarnwick::Rect inner{12, 12, 276, 176};
    ASSERT_TRUE(tarnwick::rects::containsClosed(inner, arrow->from) && tarnwick::rects::containsClosed(inner, arrow->to))
        << "the arrow lies well inside: " << arrow->from.x << ", " << arrow->from.y << " to " << arrow->to.x << ", "
        << arrow->to.y;
    const tarnwick::Rect room = tarnwick::AnnotationGeometry::bounds(stored->annotations.front());
    ASSERT_TRUE(room.minX() < -1 || room.minY() < -1) << "the room kept around the arrow passes the edge";

    const std::optional<QString> saved = savedWithCtrlS();
    ASSERT_TRUE(saved) << logText().toStdString();
    const QImage captured = capturedPicture();
    EXPECT_EQ(QImage(*saved).size(), QSize(300, 200));
    EXPECT_EQ(differingPixels(QImage(*saved).copy(0, 0, 300, 10), captured.copy(0, 0, 300, 10)), 0)
        << "no band at the top";

    const QImage copied = copiedWithCtrlC();
    ASSERT_FALSE(copied.isNull()) << logText().toStdString();
    EXPECT_EQ(copied.size(), QSize(300, 200));
}

// A rectangle dragged past the picture's right edge: the saved file reaches 12 pixels (12
// points at this desktop's scale of 1) beyond its ink, white there, with room for its whole
// shadow.
TEST_F(EditorOnPrivateDesktop, ARectanglePastTheRightEdgeSavesWithAMarginBeyondItsInk)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    captureArea(app);
    const std::optional<QRect> window = editorWindow(1);
    ASSERT_TRUE(window) << logText().toStdString();
    key(QStringLiteral("r"));
    // From the right half of the 300 x 200 picture, shown centred, to 40 pixels past its edge.
    drag(window->center() + QPoint(50, -50), window->center() + QPoint(190, 40));
    std::optional<tarnwick::AnnotationDocument> stored;
    ASSERT_TRUE(waitUntil([&] { return (stored = storedDocument()) && stored->annotations.size() == 1; }))
        << logText().toStdString();
    ASSERT_TRUE(stored->annotations.front().shape.is<tarnwick::Shape::Rectangle>());
    const tarnwick::Rect ink = tarnwick::AnnotationGeometry::drawnBounds(stored->annotations.front());
    ASSERT_GT(ink.maxX(), 310) << "the ink passes the right edge";
    ASSERT_TRUE(ink.minX() > 0 && ink.minY() > 0 && ink.maxY() < 200) << "and no other";

    const std::optional<QString> saved = savedWithCtrlS();
    ASSERT_TRUE(saved) << logText().toStdString();
    const QImage picture = QImage(*saved).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(picture.size(), QSize(int(std::ceil(ink.maxX() + 12)), 200));
    // The darkest pixel of a column in the white beyond the picture.
    const auto darkest = [&picture](int x) {
        int gray = 255;
        for (int y = 0; y < picture.height(); ++y)
            gray = std::min(gray, qGray(picture.pixel(x, y)));
        return gray;
    };
    EXPECT_LT(darkest(int(std::ceil(ink.maxX())) + 1), 250) << "the shadow beyond the ink";
    EXPECT_GE(darkest(picture.width() - 1), 252) << "the shadow fades within the file";
}

// Another program has the keyboard when the capture starts: the editor that the capture
// opens takes it, so keys typed the moment it is up reach it (Copy and Close here).
TEST_F(EditorOnPrivateDesktop, KeysTypedAsTheEditorComesUpReachIt)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    apps.push_back(desktop.start(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("Terminal")}));
    QByteArray terminal;
    ASSERT_TRUE(waitUntil([&] {
        return xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Terminal$")}, &terminal) == 0;
    }));
    ASSERT_EQ(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::fromLatin1(terminal.trimmed())}), 0);

    captureArea(app);
    ASSERT_TRUE(waitUntil([&] { return editorsUp() == 1; }, 15000)) << logText().toStdString();
    desktop.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"),
                                          QStringLiteral("/dev/null")});
    key(QStringLiteral("ctrl+c"));
    QImage copied;
    ASSERT_TRUE(waitUntil([&] { return !(copied = clipboardPicture()).isNull(); })) << logText().toStdString();
    EXPECT_EQ(copied.size(), QSize(300, 200));
    EXPECT_TRUE(waitUntil([&] {
        const QList<QRect> rects = windowRects();
        return std::none_of(rects.begin(), rects.end(), [](const QRect& r) { return r.width() >= 560 && r.height() >= 360; });
    })) << "Copy and Close closed the editor";
}

// Quit and started again: the newest capture of the history is the last capture, and
// "Annotate Last Capture" opens it with its arrow, ready for keys without a click.
TEST_F(EditorOnPrivateDesktop, AfterARestartAnnotateLastCaptureOpensTheNewestCaptureWithItsMarks)
{
    QProcess& first = start();
    ASSERT_TRUE(launched(first));
    captureArea(first);
    const std::optional<QRect> window = editorWindow(1);
    ASSERT_TRUE(window) << logText().toStdString();
    drawArrow(*window);
    ASSERT_TRUE(waitUntil([] {
        const std::optional<QJsonArray> marks = storedMarks();
        return marks && marks->size() == 1;
    })) << logText().toStdString();
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));

    QProcess& second = start();
    ASSERT_TRUE(trayIcon()) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([] { return logText().count(QStringLiteral("[app] Launched ")) == 2; })) << logText().toStdString();
    key(QStringLiteral("alt+shift+e"));
    ASSERT_TRUE(editorWindow(2)) << logText().toStdString();

    // Copy and Close, typed at once: the keys reach the editor, which copies the arrow.
    desktop.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"),
                                          QStringLiteral("/dev/null")});
    key(QStringLiteral("ctrl+c"));
    QImage copied;
    ASSERT_TRUE(waitUntil([&] { return !(copied = clipboardPicture()).isNull(); })) << logText().toStdString();
    EXPECT_EQ(copied.size(), QSize(300, 200));
    EXPECT_GT(differingPixels(copied, capturedPicture()), 100) << "the copy shows the arrow";
}

// The process killed outright a moment after an edit: the autosave has already written the
// edit data whole, as the next open reads them.
TEST_F(EditorOnPrivateDesktop, AKillAfterAnEditLeavesTheEditDataWhole)
{
    QProcess* app = &start();
    ASSERT_TRUE(launched(*app));
    captureArea(*app);
    const std::optional<QRect> window = editorWindow(1);
    ASSERT_TRUE(window) << logText().toStdString();
    drawArrow(*window);
    std::optional<QJsonArray> marks;
    ASSERT_TRUE(waitUntil([&] { return (marks = storedMarks()) && marks->size() == 1; })) << logText().toStdString();
    ::kill(pid_t(app->processId()), SIGKILL);
    ASSERT_TRUE(app->waitForFinished(10000));

    marks = storedMarks();
    ASSERT_TRUE(marks) << "the edit data are whole JSON";
    EXPECT_EQ(marks->size(), 1);
    for (const QString& file : filesUnder(historyFolder())) {
        if (!file.endsWith(QStringLiteral("/document.json")))
            continue;
        QFile json(file);
        ASSERT_TRUE(json.open(QIODevice::ReadOnly));
        const auto document = tarnwick::AnnotationDocument::fromProjectData(json.readAll());
        ASSERT_TRUE(document) << "the next open reads them";
        EXPECT_EQ(document->annotations.size(), 1);
    }
}

// One word typed into the picture in each weight the picture bar offers, each chosen there:
// the editor and the saved file show four weights, each clearly darker than the one before.
TEST_F(EditorOnPrivateDesktop, TextTypedInEachOfTheFourWeightsShowsFourWeightsOnScreenAndInTheSavedFile)
{
    // Black 24-point text on a white picture, opened from a project.
    startPictureTextAt(24);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess& app = start({whitePictureProject(folder)});
    ASSERT_TRUE(launched(app));
    const std::optional<QRect> window = editorWindow(1);
    ASSERT_TRUE(window) << logText().toStdString();
    key(QStringLiteral("ctrl+shift+e"));
    // The picture bar floats centred at the top of the canvas; its weight list is left of its middle.
    const QPoint weightList(window->center().x() - 9, window->y() + 61);
    // Each word starts at its click, centred on it.
    const auto wordBox = [](QPoint word) { return QRect(word.x() - 4, word.y() - 18, 140, 36); };
    // No glyph of the word is 24 pixels tall at 24 points; the typing box's caret, as tall as its line, is.
    constexpr int tallestGlyph = 24;
    QList<QPoint> words;
    QList<int> typedInk;
    for (int weight = 0; weight < 4; ++weight) {
        key(QStringLiteral("t"));
        pickFromList(weightList, weight);
        words.append(window->center() + QPoint(-100, -60 + 40 * weight));
        click(words.back());
        ASSERT_EQ(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Weight")}), 0);
        // The word in its typing box, once the screen holds still.
        int typed = -1;
        ASSERT_TRUE(waitUntil([&] {
            const int now = screenInk(wordBox(words.back()), tallestGlyph);
            const bool still = now > 0 && now == typed;
            typed = now;
            return still;
        })) << "the typed word shows";
        typedInk.append(typed);
        key(QStringLiteral("Escape"));
        std::optional<tarnwick::AnnotationDocument> stored;
        ASSERT_TRUE(waitUntil([&] {
            if (!(stored = storedDocument()) || stored->pixelEdits.size() != weight + 1)
                return false;
            const auto* text = std::get_if<tarnwick::PixelText>(&stored->pixelEdits.back().kind);
            return text && text->string == QStringLiteral("Weight");
        })) << logText().toStdString();
    }
    const std::optional<tarnwick::AnnotationDocument> stored = storedDocument();
    ASSERT_TRUE(stored);
    QList<tarnwick::PixelText> texts;
    for (const tarnwick::PixelEdit& edit : stored->pixelEdits) {
        const auto* text = std::get_if<tarnwick::PixelText>(&edit.kind);
        ASSERT_TRUE(text);
        texts.append(*text);
    }
    const tarnwick::PixelText::Weight weights[] = {tarnwick::PixelText::Weight::regular, tarnwick::PixelText::Weight::medium,
                                                   tarnwick::PixelText::Weight::semibold, tarnwick::PixelText::Weight::bold};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(texts[i].weight, weights[i]) << "word " << i << " took the weight chosen in the bar";

    // Each weight clearly darker than the one before: over 8 % more ink (the faces differ by 13 % or more).
    const auto expectFourWeights = [](const QList<int>& ink, const char* where) {
        for (int i = 1; i < 4; ++i)
            EXPECT_GT(ink[i], ink[i - 1] * 1.08) << where << ": weight " << i << " against " << i - 1 << ", ink "
                                                 << ink[0] << " " << ink[1] << " " << ink[2] << " " << ink[3];
    };
    expectFourWeights(typedInk, "the typing box");
    QList<int> shownInk;
    for (const QPoint& word : words)
        shownInk.append(screenInk(wordBox(word), tallestGlyph));
    expectFourWeights(shownInk, "the editor");

    key(QStringLiteral("ctrl+shift+e"));
    key(QStringLiteral("ctrl+s"));
    QStringList saved;
    ASSERT_TRUE(waitUntil([&] { return (saved = filesUnder(saveFolder())).size() == 1 && !QImage(saved.first()).isNull(); }))
        << logText().toStdString();
    const QImage picture(saved.first());
    ASSERT_EQ(picture.size(), QSize(300, 200));
    QList<int> savedInk;
    for (const tarnwick::PixelText& text : texts)
        savedInk.append(darkPixels(picture, tarnwick::rects::toQt(text.bounds()).toAlignedRect()));
    expectFourWeights(savedInk, "the saved file");
}

// Project files that would take the process down or fill the memory are refused, with a
// message, before anything of them reaches the history.
TEST_F(EditorOnPrivateDesktop, HostileProjectsAreRefusedAndChangeNothing)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());

    const QByteArray png = filledPng(QSize(40, 30), Qt::darkCyan);
    const auto project = [&](const QByteArray& scale, const QByteArray& image) {
        return QByteArray(R"({"version":2,"scale":)") + scale + R"(,"document":{"imageSize":[40,30],"annotations":[]},"image":")"
             + image.toBase64() + R"("})";
    };
    // A PNG header declaring 100,000 × 100,000 pixels.
    QByteArray huge = png.left(33);
    huge[16] = 0, huge[17] = 0x01, huge[18] = char(0x86), huge[19] = char(0xA0);
    huge[20] = 0, huge[21] = 0x01, huge[22] = char(0x86), huge[23] = char(0xA0);

    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"scale 0", project("0", png)},
        {"scale -1", project("-1", png)},
        {"scale 1e308", project("1e308", png)},
        {"a 100,000 squared picture", project("1", huge)},
    };
    QStringList paths;
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.name).replace(u' ', u'-') + QStringLiteral(".shot"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.data);
        paths.append(path);
    }
    // 300 MB: a document beyond any that a project holds, after a usable scale.
    {
        const QString path = folder.filePath(QStringLiteral("300-MB.shot"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version":2,"scale":1,"image":")" + png.toBase64() + R"(","document":{"imageSize":[40,30],"pad":")");
        const QByteArray chunk(1 << 20, 'a');
        for (int i = 0; i < 300; ++i)
            file.write(chunk);
        file.write(R"(","annotations":[]}})");
        paths.append(path);
    }

    const QStringList historyBefore = filesUnder(historyFolder());
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const qsizetype refusals = logText().count(QStringLiteral("[editor] Open project failed"));
        QProcess& second = start({path});
        EXPECT_TRUE(second.waitForFinished(10000));
        EXPECT_TRUE(waitUntil([&] { return logText().count(QStringLiteral("[editor] Open project failed")) == refusals + 1; },
                              20000))
            << logText().toStdString();
    }
    EXPECT_EQ(filesUnder(historyFolder()), historyBefore) << "nothing reached the history";
    EXPECT_EQ(editorsUp(), 0);
    EXPECT_EQ(app.state(), QProcess::Running);
}
